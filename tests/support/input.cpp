/*
 * Posts keyboard and mouse input to windows and reads their text back. DialogSteps posts one step
 * per call to the window's thread, so each runs after the input the step before posted was
 * handled. When a step sets m_waitUntil, the next one is reposted every 5 ms until it holds or its
 * deadline passes, which fails the test, and the steps then go on.
 */
#include "tests/support/input.h"

#include <chrono>
#include <thread>

#include "platform/user32/thread_call.h"
#include "tests/support/deadline.h"

using namespace win;

void PostKey(HWND hwnd, UINT key, bool alt)
{
    PostMessageA(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1);
    PostMessageA(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, key, LPARAM(0xC0000001));
}

void PressKey(UINT key)
{
    PostKey(GetFocus(), key);
}

void ClickItem(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    RECT client;
    GetClientRect(item, &client);
    // The middle of the item's own client area, in coordinates relative to the item.
    const LPARAM middle = MAKELPARAM(WORD(client.right / 2), WORD(client.bottom / 2));
    PostMessageA(item, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    PostMessageA(item, WM_LBUTTONUP, 0, middle);
}

std::string WindowText(HWND hwnd)
{
    // One more than the length, for the terminating null GetWindowTextA writes; the resize keeps
    // only the characters copied.
    std::string text(size_t(GetWindowTextLengthA(hwnd)) + 1, '\0');
    text.resize(size_t(GetWindowTextA(hwnd, text.data(), int(text.size()))));
    return text;
}

void DialogSteps::RunSteps(HWND hwnd, std::function<void()> last)
{
    m_hwnd = hwnd;
    m_last = std::move(last);
    RunStep(0);
}

void DialogSteps::RunStep(size_t index)
{
    PostCall(m_hwnd, [this, index] {
        if (m_waitUntil && !m_waitUntil()) {
            if (!m_waitDeadline)
                m_waitDeadline = std::make_shared<Deadline>("what step " + std::to_string(index) + " waits for");
            if (!m_waitDeadline->Passed()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                RunStep(index);
                return;
            }
        }
        m_waitUntil = nullptr;
        m_waitDeadline = nullptr;
        // After the final step last runs once and nothing more is posted.
        if (index == m_steps.size()) {
            m_last();
            return;
        }
        m_steps[index]();
        RunStep(index + 1);
    });
}
