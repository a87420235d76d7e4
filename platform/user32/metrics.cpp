// System metrics and colours, rectangles and the beep.
#include <mutex>

#include "platform/display/display.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/window.h"

namespace win {

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
        // Screen sizes come from the current display backend. Some other sizes scale with DPI and
        // some are fixed, and unknown indexes give 0.
        return display::Current().ScreenSize().cx;
    case SM_CYSCREEN:
        return display::Current().ScreenSize().cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return gdi::ScaleForDpi(16);
    case SM_CYCAPTION:
        // One more than the caption height.
        return user::CaptionHeight() + 1;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXICON:
    case SM_CYICON:
        return gdi::ScaleForDpi(32);
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return gdi::ScaleForDpi(18);
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return gdi::ScaleForDpi(16);
    default:
        return 0;
    }
}

DWORD GetSysColor(int index)
{
    return gdi::ClassicColor(index);
}

HBRUSH GetSysColorBrush(int index)
{
    static std::mutex lock;
    // One brush per colour index from 0 to 31, created on first request and then reused. Other
    // indexes give null.
    static HBRUSH brushes[32] = {};
    if (index < 0 || index >= 32)
        return nullptr;
    std::lock_guard guard(lock);
    if (!brushes[index]) {
        brushes[index] = CreateSolidBrush(GetSysColor(index));
        // The brush is marked stock in its GDI record.
        gdi::Lookup(brushes[index])->stock = true;
    }
    return brushes[index];
}

BOOL MessageBeep(UINT)
{
    display::Current().Beep();
    return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point)
{
    // Right and bottom edges are excluded: for the rectangle {0,0,10,10}, the point (10,5) is
    // outside. A null rect gives FALSE.
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

// Negative amounts shrink the rectangle. Example: {0,0,10,10} inflated by (2,1) becomes
// {-2,-1,12,11}.
BOOL InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

}  // namespace win
