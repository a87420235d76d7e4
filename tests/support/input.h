// A person's input as tests post it to the windows: key presses and clicks,
// and the text that windows show back.
#pragma once

#include <functional>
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

// Runs steps one at a time on hwnd's thread, each in whatever modal loop runs
// then, after the input that the step before it posted has been handled;
// then runs last.
void RunSteps(win::HWND hwnd, std::vector<std::function<void()>> steps, std::function<void()> last);
