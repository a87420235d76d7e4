// Calls made on a window from a thread other than its own, delivered as messages.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "framework/afx_types.h"

namespace afx_detail {

struct QueuedText;

// The window text call queued last for one window from another thread.
struct PendingText {
    std::mutex mutex;
    std::shared_ptr<QueuedText> last;
};

// Runs call on hwnd's thread after everything posted there before it. False, and the
// call is dropped, when hwnd is not a window.
bool PostInOrder(HWND hwnd, std::function<void()> call);

// Sets hwnd's text on its own thread. A text set while the last one is still queued, and
// nothing else has been posted since, replaces it: the latest wins, and no text ever
// overtakes a call posted after it.
void PostWindowText(HWND hwnd, const std::shared_ptr<PendingText>& pending, LPCTSTR text);

// Runs call on hwnd's thread after everything posted there before it, and waits for its
// result. 0 when the window is destroyed before the call has run.
LRESULT PostCallAndWait(HWND hwnd, std::function<LRESULT()> call);

}  // namespace afx_detail
