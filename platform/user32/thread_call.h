// Calls run on the thread that owns a window, in order with its posted messages.
#pragma once

#include <functional>

#include "platform/base/windef.h"

namespace win {

// Queues call to run on hwnd's thread after the messages already posted there.
// False, and the call is dropped, when hwnd is not a window; a call still
// queued when hwnd is destroyed is dropped unrun.
bool PostCall(HWND hwnd, std::function<void()> call);

// Runs call on hwnd's thread and waits for its result (at once when the caller
// is that thread). 0 without running when hwnd is or becomes destroyed.
LRESULT SendCall(HWND hwnd, std::function<LRESULT()> call);

}  // namespace win
