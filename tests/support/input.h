// A person's input as tests post it to the windows: key presses and clicks,
// and the text that windows show back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/user32/winuser.h"

// A key press and release posted to hwnd as the keyboard sends them; with
// alt, as a system key (Alt held).
void PostKey(win::HWND hwnd, win::UINT key, bool alt = false);

// A key press sent to the window with the focus.
void PressKey(win::UINT key);

// A left click in the middle of a dialog item.
void ClickItem(win::HWND dialog, int id);

std::string WindowText(win::HWND hwnd);

// Steps that play the part of a person, run one at a time on a window's
// thread, each in whatever modal loop runs then: after the input that the
// step before it posted has been handled and, when a step set m_waitUntil,
// once that holds. A dialog that takes them as a base starts them when it
// opens.
class Deadline;

class DialogSteps {
public:
    std::vector<std::function<void()>> m_steps;
    std::function<bool()> m_waitUntil;

    // Runs the steps on hwnd's thread, then last.
    void RunSteps(win::HWND hwnd, std::function<void()> last);

private:
    void RunStep(size_t index);

    win::HWND m_hwnd = nullptr;
    std::function<void()> m_last;
    std::shared_ptr<Deadline> m_waitDeadline;  // of the wait in hand
};
