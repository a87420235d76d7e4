// Keyboard focus, activation, mouse capture and the cursor.
#include "platform/display/display.h"
#include "platform/user32/internal.h"
#include "platform/user32/queue.h"

namespace win::user {

// Makes top the thread's active window. The old window gets WM_NCACTIVATE FALSE and WA_INACTIVE
// with top in lParam, then top gets WM_NCACTIVATE TRUE and WA_ACTIVE with the old one. The queue
// is updated first, so handlers already see the new active window. A null top only deactivates.
void ActivateWindow(HWND top)
{
    auto queue = QueueOfThisThread();
    HWND old = queue->active;
    if (old == top)
        return;
    queue->active = top;
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
    }
    if (top) {
        SendMessageA(top, WM_NCACTIVATE, TRUE, 0);
        SendMessageA(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
        display::Current().Activate(top);
        InvalidateRect(top, nullptr, FALSE);
    }
}

}  // namespace win::user

namespace win {

using namespace user;

HWND SetFocus(HWND hwnd)
{
    auto queue = QueueOfThisThread();
    HWND old = queue->focus;
    if (hwnd) {
        Window* window = Find(hwnd);
        // Unknown windows and windows of another thread are refused with null.
        if (!window || !OnOwnThread(*window))
            return nullptr;
        if (old == hwnd)
            return old;
        HWND top = TopLevelOf(hwnd);
        if (queue->active != top)
            ActivateWindow(top);
        // Activation sends WM_ACTIVATE, whose handler may set focus itself, as DefDlgProcA does
        // when it restores a dialog's saved control.
        if (queue->focus != old)
            old = queue->focus;  // activation may have moved it
        if (old == hwnd)
            return old;
    }
    // Focus is recorded before WM_KILLFOCUS goes out; WM_SETFOCUS follows only if that handler did
    // not move focus elsewhere.
    queue->focus = hwnd;
    if (old && IsWindow(old))
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && queue->focus == hwnd) {
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        user::NotifyAccessibility(hwnd, display::AccessibleChange::Focus);
    }
    return old;
}

HWND GetFocus()
{
    return QueueOfThisThread()->focus;
}
HWND GetActiveWindow()
{
    return QueueOfThisThread()->active;
}

HWND SetCapture(HWND hwnd)
{
    auto queue = QueueOfThisThread();
    HWND old = queue->capture;
    queue->capture = hwnd;
    // The old holder is told only when capture moves to a different window.
    if (old && old != hwnd)
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    auto queue = QueueOfThisThread();
    HWND old = queue->capture;
    queue->capture = nullptr;
    if (old) {
        // Capture suppresses RefreshCursor, so the cursor is asked for again once capture ends.
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
        user::RefreshCursor();
    }
    return TRUE;
}

HWND GetCapture()
{
    return QueueOfThisThread()->capture;
}

}  // namespace win
