// The default window procedure.
#include <cstring>

#include "platform/display/display.h"
#include "platform/user32/internal.h"
#include "platform/user32/queue.h"

namespace win {

using namespace user;

namespace {

// Copies at most size-1 chars and always ends them with a null, returning the count without the
// terminator: text "Hello" with size 4 gives "Hel" and 3. A null buffer or size 0 writes nothing.
LRESULT OnGetText(Window& window, WPARAM size, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0)
        return 0;
    size_t n = std::min<size_t>(window.text.size(), size - 1);
    std::memcpy(out, window.text.data(), n);
    out[n] = '\0';
    return LRESULT(n);
}

void OpenSystemMenu(HWND hwnd, bool byKeyboard)
{
    HWND top = TopLevelOf(hwnd);
    RECT outer;
    GetWindowRect(top, &outer);
    RECT insets = FrameInsets(GetWindowLongA(top, GWL_STYLE), GetWindowLongA(top, GWL_EXSTYLE));
    // The menu opens at the outer corner moved in by the frame insets.
    POINT at{outer.left + insets.left, outer.top + insets.top};
    HMENU menu = GetSystemMenu(top, FALSE);
    if (!menu)
        return;
    // Lets the window adjust the menu before it shows; a high word of 1 marks it as the system
    // menu.
    SendMessageA(top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, 1));
    UINT chosen = TrackMenu(menu, top, at, byKeyboard);
    // The choice is posted, so it runs after the menu loop has returned; 0 means nothing was
    // chosen.
    if (chosen)
        PostMessageA(top, WM_SYSCOMMAND, chosen, 0);
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* window = Find(hwnd);
    // Messages for an unknown handle answer 0.
    if (!window)
        return 0;
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT:
        // A null lParam sets empty text. Only top-level windows pass it to the display as a title,
        // but every window repaints and notifies readers.
        window->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (!(window->style & WS_CHILD))
            display::Current().SetTitle(hwnd, window->text);
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyAccessibility(hwnd, display::AccessibleChange::Text);
        return TRUE;
    case WM_GETTEXT:
        return OnGetText(*window, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return LRESULT(window->text.size());
    case WM_SETFONT:
        window->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(window->font);
    case WM_SETICON: {
        // ICON_SMALL picks the small slot, and any other wParam picks the big one.
        HICON& slot = wParam == ICON_SMALL ? window->iconSmall : window->iconBig;
        HICON old = slot;
        slot = reinterpret_cast<HICON>(lParam);
        if (!(window->style & WS_CHILD))
            display::Current().SetIcon(hwnd, IconPictures(window->iconBig ? window->iconBig : window->iconSmall));
        InvalidateRect(hwnd, nullptr, FALSE);
        // Returns the icon that was in the slot before.
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_SMALL ? window->iconSmall : window->iconBig);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Begin and end paint validate the update region, so WM_PAINT stops arriving even though
        // nothing is drawn.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        // wParam is the dc to erase; returning 1 tells the caller the background is done.
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_NCHITTEST:
        return NonClientHitTest(*window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCLBUTTONDOWN:
        if (wParam == HTCAPTION)
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        // A control that does not scroll hands the wheel to its parent.
        if ((window->style & WS_CHILD) && window->parent)
            return SendMessageA(window->parent, msg, wParam, lParam);
        return 0;
    case WM_SETCURSOR:
        // A parent that answers TRUE has set the cursor and ends the search; otherwise the arrow
        // is set here.
        if ((window->style & WS_CHILD) && window->parent && SendMessageA(window->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // The arrow everywhere, over the frame as over the client area.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // The returned brush paints the control's background, and the dc colours serve its text.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 from any window closes its top-level window through SC_CLOSE.
        if (wParam == VK_F4)
            SendMessageA(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt+Space opens the system menu by keyboard.
        if (wParam == ' ')
            SendMessageA(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam carry extra data, so only the upper bits select the command.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_MOVE:
            // Child windows never run the move loop; the loop is told whether the move began with
            // a press on the caption.
            if (!(window->style & WS_CHILD))
                RunMoveLoop(hwnd, (wParam & 0x0F) == HTCAPTION, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
            OpenSystemMenu(hwnd, (wParam & 0xFFF0) == SC_KEYMENU);
            break;
        default:
            break;
        }
        return 0;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(window->iconBig);
    case WM_MOUSEACTIVATE:
        // 1 is MA_ACTIVATE: a click activates the window and is still delivered.
        return 1;
    default:
        // Every other message is ignored and answers 0.
        return 0;
    }
}

}  // namespace win
