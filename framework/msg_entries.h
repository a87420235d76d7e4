// Message-map entries for window messages, each unpacking its parameters for the handler.
#pragma once

#include "platform/user32/winuser.h"

// The colour request of a child, reflected from its parent back to the child's own map.
constexpr UINT AFX_WM_REFLECT_CTLCOLOR = 0xBC00 + 0x0019;

// Builds the point from the signed low and high words of lParam, so positions left of or above the
// window keep negative coordinates.
#define ORVANE_MSG_POINT CPoint(win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam))

// Entries whose handler returns void answer the message with 0.
#define ON_WM_PAINT() ORVANE_MSG_ENTRY(win::WM_PAINT, 0, self->OnPaint(); return 0;)

// The handler's icon handle becomes the message result.
#define ON_WM_QUERYDRAGICON() \
    ORVANE_MSG_ENTRY(win::WM_QUERYDRAGICON, 0, return reinterpret_cast<LRESULT>(self->OnQueryDragIcon());)

// wParam carries the command and lParam passes through unchanged.
#define ON_WM_SYSCOMMAND() \
    ORVANE_MSG_ENTRY(win::WM_SYSCOMMAND, 0, self->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;)

// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor): a null brush leaves the request to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                       \
    ORVANE_MSG_ENTRY(AFX_WM_REFLECT_CTLCOLOR, 0, CDC dc; dc.Attach(reinterpret_cast<HDC>(wParam));     \
                     const HBRUSH brush = self->CtlColor(&dc, static_cast<UINT>(lParam)); dc.Detach(); \
                     return reinterpret_cast<LRESULT>(brush);)

// The handler's BOOL is the result. lParam's low word is the hit-test code and its high word the
// mouse message. The window under the cursor arrives through FromHandle, so it may be a temporary
// wrapper.
#define ON_WM_SETCURSOR()                                                                                            \
    ORVANE_MSG_ENTRY(win::WM_SETCURSOR, 0,                                                                           \
                     return self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), win::LOWORD(lParam), \
                                              win::HIWORD(lParam));)

// wParam holds the key and button flags.
#define ON_WM_MOUSEMOVE() \
    ORVANE_MSG_ENTRY(win::WM_MOUSEMOVE, 0, self->OnMouseMove(static_cast<UINT>(wParam), ORVANE_MSG_POINT); return 0;)

// Same unpacking as mouse move.
#define ON_WM_LBUTTONDOWN()                                                                                    \
    ORVANE_MSG_ENTRY(win::WM_LBUTTONDOWN, 0, self->OnLButtonDown(static_cast<UINT>(wParam), ORVANE_MSG_POINT); \
                     return 0;)

#define ON_WM_LBUTTONUP() \
    ORVANE_MSG_ENTRY(win::WM_LBUTTONUP, 0, self->OnLButtonUp(static_cast<UINT>(wParam), ORVANE_MSG_POINT); return 0;)

// The window that lost focus goes through FromHandle, which gives null for a null handle.
#define ON_WM_SETFOCUS() \
    ORVANE_MSG_ENTRY(win::WM_SETFOCUS, 0, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)

#define ON_WM_KILLFOCUS()                                                                                       \
    ORVANE_MSG_ENTRY(win::WM_KILLFOCUS, 0, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); \
                     return 0;)

// wParam is the virtual key. lParam's low word is the repeat count and its high word the flag
// bits.
#define ON_WM_KEYDOWN()                                                                                    \
    ORVANE_MSG_ENTRY(win::WM_KEYDOWN, 0,                                                                   \
                     self->OnKeyDown(static_cast<UINT>(wParam), win::LOWORD(lParam), win::HIWORD(lParam)); \
                     return 0;)

// The timer's id comes from wParam.
#define ON_WM_TIMER() ORVANE_MSG_ENTRY(win::WM_TIMER, 0, self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)

// LRESULT memberFxn(WPARAM, LPARAM), for a message of the window's own.
#define ON_MESSAGE(message, memberFxn) ORVANE_MSG_ENTRY(message, 0, return self->memberFxn(wParam, lParam);)

// The point is in screen coordinates, and the hit-test code the handler gives is returned as is.
#define ON_WM_NCHITTEST() ORVANE_MSG_ENTRY(win::WM_NCHITTEST, 0, return self->OnNcHitTest(ORVANE_MSG_POINT);)
