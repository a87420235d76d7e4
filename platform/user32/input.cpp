// Input from the display turned into messages, and painting on its request.
#include "platform/display/display.h"
#include "platform/user32/internal.h"
#include "platform/user32/queue.h"

namespace win::user {
namespace {

// The deepest visible, enabled child of hwnd under the client point, or hwnd.
HWND ChildAt(HWND hwnd, POINT client)
{
    Window* window = Find(hwnd);
    // Children are tried last first, as the last child is drawn on top. child->rect is in hwnd's
    // client coordinates, and the point is moved into the child's client area by its origin and
    // frame insets before recursing. A child answering HTTRANSPARENT lets the one beneath take the
    // point; a disabled child under the point yields null, so nothing gets the event.
    for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
        Window* child = Find(*it);
        if (!child || !(child->style & WS_VISIBLE) || !PtInRect(&child->rect, client))
            continue;
        POINT inner{client.x - child->rect.left, client.y - child->rect.top};
        RECT insets = FrameInsets(child->style, child->exStyle);
        inner.x -= insets.left;
        inner.y -= insets.top;
        POINT screen = client;
        ClientToScreen(hwnd, &screen);
        if (SendMessageA(*it, WM_NCHITTEST, 0, MAKELPARAM(WORD(screen.x), WORD(screen.y))) == HTTRANSPARENT)
            continue;
        if (child->style & WS_DISABLED)
            return nullptr;
        return ChildAt(*it, inner);
    }
    return hwnd;
}

// Where the pointer last moved over one of this thread's windows.
struct Pointer {
    HWND top = nullptr;
    POINT screen{};
};
thread_local Pointer t_pointer;

// Asks the window under the pointer which cursor to show: a control in the
// client area, the window itself over its frame.
void ShowCursorFor(HWND top, POINT screen)
{
    LRESULT hit = SendMessageA(top, WM_NCHITTEST, 0, MAKELPARAM(WORD(screen.x), WORD(screen.y)));
    HWND target = top;
    if (hit == HTCLIENT) {
        POINT client = screen;
        ScreenToClient(top, &client);
        target = ChildAt(top, client);
    }
    // ChildAt gives null over a disabled control, and then no cursor is set; lParam carries the
    // hit code and WM_MOUSEMOVE.
    if (target)
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(hit), WM_MOUSEMOVE));
}

// Only Shift and Control map to MK_ flags.
WPARAM KeysOf(const display::InputEvent& event)
{
    return (event.shift ? MK_SHIFT : 0) | (event.control ? MK_CONTROL : 0);
}

// Button 1 is left and any other button number counts as right; any kind other than a move or a
// press is a release.
UINT MouseMessage(display::InputKind kind, int button)
{
    bool left = button == 1;
    if (kind == display::InputKind::MouseMove)
        return WM_MOUSEMOVE;
    if (kind == display::InputKind::ButtonDown)
        return left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    return left ? WM_LBUTTONUP : WM_RBUTTONUP;
}

// Appends the texts of hwnd and its visible children, one a line.
void CollectText(HWND hwnd, std::string& out)
{
    Window* window = Find(hwnd);
    // A hidden window keeps its whole subtree out of the text.
    if (!window || !(window->style & WS_VISIBLE))
        return;
    if (!window->text.empty())
        out += window->text + "\n";
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        CollectText(child, out);
}

// Answers the display layer's callbacks from window data and turns its events into posted or sent
// messages; EnsureHost registers one instance.
class WindowHost final : public display::Host {
public:
    display::TopLevelInfo Describe(HWND top) override
    {
        display::TopLevelInfo info;
        Window* window = Find(top);
        if (!window)
            return info;
        info.title = window->text;
        info.owner = window->owner;
        info.screenRect = window->rect;
        // A top-level window without both caption bits is reported as a popup.
        info.popup = (window->style & WS_CAPTION) != WS_CAPTION;
        return info;
    }

    std::string Text(HWND top) override
    {
        std::string text;
        if (Window* window = Find(top)) {
            bool visible = window->style & WS_VISIBLE;
            window->style |= WS_VISIBLE;  // the window itself counts, shown or not
            CollectText(top, text);
            // The window is looked up again before its style is restored, and WS_VISIBLE is
            // removed only if it was off before.
            if ((window = Find(top)) && !visible)
                window->style &= ~WS_VISIBLE;
        }
        return text;
    }

    void Paint(HWND top, cairo_t* cr) override { PaintTopLevel(top, cr); }

    // A move reported by the display shifts the stored rect directly and sends WM_MOVE with the
    // client origin in screen coordinates; an unchanged corner sends nothing.
    void Moved(HWND top, POINT corner) override
    {
        Window* window = Find(top);
        if (!window || (window->rect.left == corner.x && window->rect.top == corner.y))
            return;
        OffsetRect(&window->rect, corner.x - window->rect.left, corner.y - window->rect.top);
        POINT client{0, 0};
        ClientToScreen(top, &client);
        SendMessageA(top, WM_MOVE, 0, MAKELPARAM(WORD(client.x), WORD(client.y)));
    }

    display::AccessibleNode DescribeAccessible(HWND window) override { return user::DescribeAccessible(window); }
    std::vector<HWND> AccessibleChildren(HWND top) override { return user::AccessibleChildren(top); }
    void DoAccessibleAction(HWND control) override { user::DoAccessibleAction(control); }
    bool FocusAccessible(HWND control) override { return user::FocusAccessible(control); }
    void SelectAccessibleRow(HWND table, int row, bool selected) override
    {
        user::SelectAccessibleRow(table, row, selected);
    }
    void ChooseMenuItem(HWND menu, int item) override { user::ChooseMenuItem(menu, item); }

    SIZE Size(HWND top) override
    {
        RECT r;
        if (!GetWindowRect(top, &r))
            return SIZE{0, 0};
        return SIZE{r.right - r.left, r.bottom - r.top};
    }

    // Events for unknown windows are dropped. A disabled window, such as the owner of a modal
    // dialog, is neither activated on focus-in nor closed on request.
    void Input(const display::InputEvent& event) override
    {
        Window* window = Find(event.window);
        if (!window)
            return;
        using display::InputKind;
        switch (event.kind) {
        case InputKind::KeyDown:
        case InputKind::KeyUp:
            Key(event);
            break;
        case InputKind::FocusIn:
            if (IsWindowEnabled(event.window))
                ActivateWindow(event.window);
            break;
        case InputKind::FocusOut:
            break;
        case InputKind::CloseRequest:
            if (IsWindowEnabled(event.window))
                PostMessageA(event.window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case InputKind::Wheel:
            Wheel(*window, event);
            break;
        default:
            Mouse(*window, event);
            break;
        }
    }

private:
    void Key(const display::InputEvent& event)
    {
        auto queue = QueueOfThisThread();
        // Keys go to the focused window, else to the active one; with neither they are dropped.
        HWND target = queue->focus ? queue->focus : queue->active;
        if (!target)
            return;
        bool down = event.kind == display::InputKind::KeyDown;
        // The menu key and Shift+F10 open the window's own menu, where a window manager takes Alt+Space.
        if (down && (event.key == VK_APPS || (event.key == VK_F10 && event.shift))) {
            // An lParam of ' ' names the space key, which asks for the window menu.
            PostMessageA(TopLevelOf(target), WM_SYSCOMMAND, SC_KEYMENU, ' ');
            return;
        }
        // Keys pressed with Alt, and Alt itself, are system keys; F4 alone is an ordinary key.
        bool system = event.alt || event.key == VK_MENU;
        UINT msg = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        // A press posts a repeat count of 1; a release posts 0xC0000001, the repeat count with the
        // previous-state and transition bits set.
        PostMessageA(target, msg, event.key, down ? 1 : LPARAM(0xC0000001));
    }

    // The wheel turns the window under the pointer, or the one that holds the mouse.
    void Wheel(Window& top, const display::InputEvent& event)
    {
        POINT screen{event.screenX, event.screenY};
        HWND target = GetCapture();
        // A disabled top-level window gets no wheel unless something holds capture.
        if (!target && !(top.style & WS_DISABLED)) {
            POINT client = screen;
            ScreenToClient(top.hwnd, &client);
            target = ChildAt(top.hwnd, client);
        }
        if (target)
            PostMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(WORD(KeysOf(event)), WORD(event.wheel * WHEEL_DELTA)),
                         MAKELPARAM(WORD(screen.x), WORD(screen.y)));
    }

    // A capture holder gets every mouse event in its own client coordinates, with MK_LBUTTON for
    // any button event. Otherwise the cursor is shown and the frame takes its clicks, and a
    // disabled window beeps on a press. The rest goes to the control under the point in its client
    // coordinates, a press first activating the window.
    void Mouse(Window& top, const display::InputEvent& event)
    {
        POINT screen{event.screenX, event.screenY};
        HWND capture = GetCapture();
        UINT msg = MouseMessage(event.kind, event.button);
        if (msg == WM_MOUSEMOVE)
            t_pointer = Pointer{top.hwnd, screen};
        if (capture) {
            POINT client = screen;
            ScreenToClient(capture, &client);
            PostMessageA(capture, msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON,
                         MAKELPARAM(WORD(client.x), WORD(client.y)));
            return;
        }
        if (msg == WM_MOUSEMOVE && !(top.style & WS_DISABLED))
            ShowCursorFor(top.hwnd, screen);
        if (!(top.style & WS_DISABLED) && NonClient(top, event, screen))
            return;
        if (top.style & WS_DISABLED) {
            if (event.kind == display::InputKind::ButtonDown)
                MessageBeep(0);
            return;
        }
        POINT client = screen;
        ScreenToClient(top.hwnd, &client);
        RECT area;
        GetClientRect(top.hwnd, &area);
        if (!PtInRect(&area, client))
            return;
        HWND target = ChildAt(top.hwnd, client);
        if (!target)
            return;
        // client is reset to the screen point, then made relative to target.
        ScreenToClient(target, &(client = screen));
        WPARAM keys = KeysOf(event);
        if (event.kind == display::InputKind::ButtonDown)
            ActivateWindow(top.hwnd);
        // Only a left press carries MK_LBUTTON; releases and right presses carry just Shift and
        // Control.
        PostMessageA(target, msg, keys | (msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0),
                     MAKELPARAM(WORD(client.x), WORD(client.y)));
    }

    // The frame: the caption's icon, close box and the caption itself; true when the event was theirs.
    bool NonClient(Window& top, const display::InputEvent& event, POINT screen)
    {
        if (event.button != 1)
            return false;
        LPARAM at = MAKELPARAM(WORD(screen.x), WORD(screen.y));
        LRESULT hit = SendMessageA(top.hwnd, WM_NCHITTEST, 0, at);
        if (hit == HTCLIENT || hit == HTNOWHERE)
            return false;
        if (event.kind == display::InputKind::ButtonUp && hit == HTCLOSE) {
            HMENU menu = GetSystemMenu(top.hwnd, FALSE);
            if (!(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED))
                PostMessageA(top.hwnd, WM_SYSCOMMAND, SC_CLOSE, at);
            return true;
        }
        if (event.kind == display::InputKind::ButtonDown) {
            ActivateWindow(top.hwnd);
            if (hit == HTSYSMENU)
                PostMessageA(top.hwnd, WM_SYSCOMMAND, SC_MOUSEMENU, at);
            else
                PostMessageA(top.hwnd, WM_NCLBUTTONDOWN, WPARAM(hit), at);
        }
        return event.kind != display::InputKind::MouseMove;
    }
};

}  // namespace

void RefreshCursor()
{
    // Skipped while capture is held or while the last window is gone or disabled.
    if (IsWindow(t_pointer.top) && IsWindowEnabled(t_pointer.top) && !GetCapture())
        ShowCursorFor(t_pointer.top, t_pointer.screen);
}

}  // namespace win::user

namespace win {

// Where the pointer last moved over one of this thread's windows.
BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    *point = user::t_pointer.screen;
    return TRUE;
}

}  // namespace win

namespace win::user {

void EnsureHost()
{
    // The host is made once; each call registers the same instance again.
    static WindowHost host;
    display::SetHost(&host);
}

}  // namespace win::user
