// Calls made on a window from a thread other than its own, delivered as messages.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/afx_types.h"

namespace afx_detail {

// A window text set from another thread and not yet applied; one call is queued at a time.
struct PendingText {
    std::mutex mutex;
    std::optional<std::string> text;
};

// Sets hwnd's text on its own thread; texts set while one is still queued replace it.
void PostWindowText(HWND hwnd, const std::shared_ptr<PendingText>& pending, LPCTSTR text);

// Runs call on hwnd's thread after everything posted there before it, and waits for its
// result. 0 when the window is destroyed before the call has run.
LRESULT PostCallAndWait(HWND hwnd, std::function<LRESULT()> call);

}  // namespace afx_detail
