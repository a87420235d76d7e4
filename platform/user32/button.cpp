// The push button.
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"

namespace win::user {
namespace {

// Per-window state held in the window's state slot: WM_CREATE makes it, and the other handlers
// read it through StateOf.
struct ButtonState : ClassState {
    bool pushed = false;    // drawn pressed: the mouse is down over it or space is held
    bool tracking = false;  // the left button went down on it
};

// Sends BN_CLICKED to the parent synchronously, with the control id in the low word, so the
// parent's handler has run before this returns.
void Click(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(hwnd)), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

// Repaints only on a change, so repeated mouse moves over the button do not invalidate it again
// and again.
void SetPushed(HWND hwnd, bool pushed)
{
    auto* state = StateOf<ButtonState>(hwnd);
    if (state->pushed == pushed)
        return;
    state->pushed = pushed;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void OnPaint(HWND hwnd)
{
    Window* window = Find(hwnd);
    auto* state = StateOf<ButtonState>(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // The brush the parent returns is not used, and the text colours set below replace any that
    // the parent put on the dc.
    SendMessageA(window->parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    RECT box;
    GetClientRect(hwnd, &box);
    cairo_t* cr = gdi::DcCairo(dc);
    bool isDefault = ShowsAsDefault(hwnd);
    // A default button gets a one-pixel border in the frame colour, and its face is drawn inside
    // that border.
    if (isDefault) {
        gdi::FillBox(cr, box.left, box.top, box.right - box.left, box.bottom - box.top, GetSysColor(COLOR_WINDOWFRAME));
        InflateRect(&box, -1, -1);
    }
    DrawFrameButton(dc, box, state->pushed);
    bool enabled = !(window->style & WS_DISABLED);
    HGDIOBJ oldFont = SelectObject(dc, DialogFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    RECT text = box;
    // Pressed text moves one pixel right and down, to follow the sunken face.
    if (state->pushed)
        OffsetRect(&text, 1, 1);
    // Disabled text is drawn twice, first a highlight copy one pixel down and right and then grey
    // text over it, which gives an etched look.
    if (!enabled) {
        RECT shadow = text;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextA(dc, window->text.c_str(), -1, &shadow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextA(dc, window->text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    if (GetFocus() == hwnd) {
        RECT focus = box;
        // The focus rectangle sits 4 pixels inside the face.
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // state is read before WM_CREATE creates it, so only messages that arrive after creation may
    // use it.
    auto* state = StateOf<ButtonState>(hwnd);
    switch (msg) {
    case WM_CREATE:
        Find(hwnd)->state = std::make_unique<ButtonState>();
        return 0;
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        // Tells the dialog manager whether this is the default push button, going by the
        // BS_TYPEMASK bits of the style.
        return DLGC_BUTTON |
               ((GetWindowLongA(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON
                                                                                    : DLGC_UNDEFPUSHBUTTON);
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        SetCapture(hwnd);
        state->tracking = true;
        SetPushed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        // While tracking, the button looks pressed only when the pointer is inside it, so leaving
        // and coming back toggles the look.
        if (state->tracking) {
            RECT client;
            GetClientRect(hwnd, &client);
            SetPushed(hwnd, PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        }
        return 0;
    case WM_LBUTTONUP: {
        // A click needs the press to have started on this button and the release to come while it
        // still looks pressed; releasing outside only cancels.
        bool click = state->tracking && state->pushed;
        state->tracking = false;
        SetPushed(hwnd, false);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (click)
            Click(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing capture to another window cancels the press without a click.
        if (state->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
            state->tracking = false;
            SetPushed(hwnd, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            SetPushed(hwnd, true);
        return 0;
    case WM_KEYUP:
        // Releasing space clicks only if pressing it pushed the button and the focus stayed,
        // because losing the focus releases the button.
        if (wParam == VK_SPACE && state->pushed) {
            SetPushed(hwnd, false);
            Click(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (msg == WM_KILLFOCUS)
            SetPushed(hwnd, false);
        InvalidateRect(GetParent(hwnd), nullptr, FALSE);
        return 0;
    case BM_CLICK:
        // A disabled button ignores BM_CLICK, which is also the path that DoAccessibleAction
        // posts.
        if (IsWindowEnabled(hwnd))
            Click(hwnd);
        return 0;
    case BM_SETSTYLE:
        // Only the low 16 style bits are replaced and the window-style bits above them stay: an
        // old style of 0x50010001 with wParam 0 gives 0x50010000.
        SetWindowLongA(hwnd, GWL_STYLE, LONG((GetWindowLongA(hwnd, GWL_STYLE) & ~0xFFFF) | (wParam & 0xFFFF)));
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_GETSTATE:
        // Reports only the pushed and focus bits; this button keeps no checked state.
        return (state->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win::user
