// Opening a web address, with a fallback to the registered web-page
// program, and the warning box that says why an address could not be opened.
#pragma once

#include <functional>

#include "framework/string.h"
#include "platform/base/windef.h"

// Opens address through the shell; when the shell refuses, starts the program
// registered for ".htm" pages with the address as its last argument. The
// launch result: greater than 32 on success, an error code otherwise.
int OpenAddress(LPCTSTR address, int showCommand);

// Runs OpenAddress on a thread of its own, so that nothing waits for the
// opener, and hands its result to done on hWnd's thread. done is dropped
// unrun when hWnd is destroyed first, or once the program is ending.
void OpenAddressInBackground(HWND hWnd, LPCTSTR address, int showCommand, std::function<void(int)> done);

// Reads the default value of subkeyName below rootKey into outText, which
// holds 260 bytes and may be subkeyName itself. ERROR_SUCCESS, or a non-zero
// status (outText untouched) when the key cannot be opened or its default
// value is not a text of at most 259 characters.
LONG ReadKeyDefaultValue(win::HKEY rootKey, LPCTSTR subkeyName, LPTSTR outText);

// The text of the warning box for a launch error code.
CString OpenErrorText(int code);

// Shows the warning box for a launch error code and returns when it is closed.
void ShowOpenError(int code);
