// Calls made on a window from a thread other than its own, delivered as messages.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "framework/afx_types.h"

namespace afx_detail {

struct TextSlot;

// The latest text set on one window from another thread. The setting thread
// only swaps pointers; the window's thread shows the latest text at most once a
// display frame, with one wake-up outstanding at a time.
struct PendingText {
    PendingText() = default;
    PendingText(const PendingText&) = delete;
    PendingText& operator=(const PendingText&) = delete;
    ~PendingText();

    std::atomic<TextSlot*> latest{nullptr};
    std::atomic<TextSlot*> spare{nullptr};  // a shown text's slot, for the next one
    std::atomic<HWND> wakeFor{nullptr};     // the window whose wake-up is outstanding
};

// Runs call on hwnd's thread after everything posted there before it, and after
// the texts this thread set before it. False, and the call is dropped, when hwnd
// is not a window.
bool PostInOrder(HWND hwnd, std::function<void()> call);

// Sets hwnd's text on its own thread; the latest wins. A text never shows before
// a call posted ahead of it.
void PostWindowText(HWND hwnd, const std::shared_ptr<PendingText>& pending, LPCTSTR text);

// Runs call on hwnd's thread after everything posted there before it, and waits for its
// result. 0 when the window is destroyed before the call has run.
LRESULT PostCallAndWait(HWND hwnd, std::function<LRESULT()> call);

}  // namespace afx_detail
