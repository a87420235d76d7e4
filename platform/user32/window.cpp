// Window objects: creation, destruction, relations, text, state and geometry.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/base/call_boundary.h"
#include "platform/display/display.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"
#include "platform/user32/queue.h"
#include "platform/user32/thread_call.h"

namespace win::user {
namespace {

// Guards the handle map only; each lookup copies out a shared_ptr and releases the lock before the
// Window is used.
std::mutex g_windowsLock;
std::unordered_map<HWND, std::shared_ptr<Window>>& Windows()
{
    // A function-local static, built on first use, so the map exists however early the first
    // registration comes.
    static std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    return windows;
}
// Stepped by 4 per window through an atomic add, so no two registrations get the same value and
// later windows get larger values.
std::atomic<UINT_PTR> g_nextHandle{0x10010};

// Any window without WS_CHILD counts, owned pop-ups included.
bool IsTopLevel(const Window& window)
{
    return !(window.style & WS_CHILD);
}

// Sends the notices of a window's end to it and its children, deepest last.
void SendDestroyNotices(HWND hwnd)
{
    // The children list is copied before the loop and the window looked up again after WM_DESTROY,
    // as a handler may change the list or end the window itself.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    if (Window* window = Find(hwnd)) {
        std::vector<HWND> children = window->children;
        for (HWND child : children)
            SendDestroyNotices(child);
    }
}

// Whether a top-level window can take the activation.
bool TakesActivation(HWND hwnd)
{
    // Windows with WS_EX_TOOLWINDOW, such as tooltips, are passed over when the activation is
    // handed on.
    return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) && !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

// The window that the activation passes to when the active window goes: its
// owner when that takes input, else the newest top-level window that does.
HWND Successor(HWND owner)
{
    if (owner && TakesActivation(owner))
        return owner;
    // TopLevelWindows lists oldest first, so walking it backwards tries the newest first; e.g.
    // with A, B, C where only A and B take activation, B is chosen.
    std::vector<HWND> tops = TopLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (TakesActivation(*it))
            return *it;
    return nullptr;
}

void FreeWindow(HWND hwnd)
{
    // The shared_ptr keeps the Window readable after Unregister drops the map's reference, which
    // the read of owner at the end needs.
    auto window = FindShared(hwnd);
    if (!window)
        return;
    // Children are freed before their parent, so WM_NCDESTROY reaches the deepest windows first,
    // the reverse of the WM_DESTROY order.
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        FreeWindow(child);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    auto queue = QueueOfThisThread();
    // Taken before the active slot is cleared below; it decides whether the activation must be
    // passed on.
    const bool wasActive = queue->active == hwnd;
    if (queue->focus == hwnd)
        queue->focus = nullptr;
    if (queue->active == hwnd)
        queue->active = nullptr;
    if (queue->capture == hwnd)
        queue->capture = nullptr;
    PurgeWindow(*window);
    // Unlinks from the parent so the parent's children list holds only registered handles.
    if (window->parent)
        if (Window* parent = Find(window->parent))
            std::erase(parent->children, hwnd);
    if (window->systemMenu)
        DestroySystemMenu(window->systemMenu);
    // Only top-level windows are known to the display.
    if (IsTopLevel(*window))
        display::Current().Forget(hwnd);
    Unregister(hwnd);
    // Runs after Unregister, so Successor can no longer find this window and cannot hand the
    // activation back to it.
    if (wasActive)
        ActivateWindow(Successor(window->owner));
}

}  // namespace

// Returns an owning pointer, so the Window outlives a concurrent Unregister for as long as the
// caller holds it.
std::shared_ptr<Window> FindShared(HWND hwnd)
{
    std::lock_guard lock(g_windowsLock);
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

Window* Find(HWND hwnd)
{
    // The raw pointer is borrowed from the map's reference and stays usable only while hwnd
    // remains registered.
    return FindShared(hwnd).get();
}

bool OnOwnThread(const Window& window)
{
    return window.thread == std::this_thread::get_id();
}

HWND Register(std::shared_ptr<Window> window)
{
    // fetch_add returns the value before the step, e.g. 0x10010 for the first window and 0x10014
    // for the next; the handle is set before the window becomes findable.
    HWND hwnd = reinterpret_cast<HWND>(g_nextHandle.fetch_add(4));
    window->hwnd = hwnd;
    std::lock_guard lock(g_windowsLock);
    Windows()[hwnd] = std::move(window);
    return hwnd;
}

void Unregister(HWND hwnd)
{
    // The map's reference is moved out under the lock, so the last reference, and with it the
    // Window and its class state, goes when this function returns, after the lock is released.
    std::shared_ptr<Window> window;
    {
        std::lock_guard lock(g_windowsLock);
        auto it = Windows().find(hwnd);
        if (it == Windows().end())
            return;
        window = std::move(it->second);
        Windows().erase(it);
    }
}

HWND TopLevelOf(HWND hwnd)
{
    Window* window = Find(hwnd);
    // Climbs only through WS_CHILD windows; e.g. an edit inside a group box inside a dialog yields
    // the dialog. Null when hwnd or an ancestor is not registered.
    while (window && (window->style & WS_CHILD) && window->parent) {
        hwnd = window->parent;
        window = Find(hwnd);
    }
    return window ? hwnd : nullptr;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<std::pair<UINT_PTR, HWND>> found;
    {
        std::lock_guard lock(g_windowsLock);
        // Candidates are gathered under the lock and sorted after it; as handle values grow with
        // each registration, ascending order is creation order.
        for (auto& [hwnd, window] : Windows())
            if (IsTopLevel(*window) && OnOwnThread(*window))
                found.emplace_back(reinterpret_cast<UINT_PTR>(hwnd), hwnd);
    }
    std::sort(found.begin(), found.end());
    std::vector<HWND> result;
    for (auto& entry : found)
        result.push_back(entry.second);
    return result;
}

int CaptionHeight()
{
    return gdi::ScaleForDpi(18);
}

// WS_CAPTION is WS_BORDER plus WS_DLGFRAME, so only both bits add the caption band, while
// WS_DLGFRAME alone gives edge 3 and WS_BORDER alone 1. E.g. WS_CAPTION with WS_EX_CLIENTEDGE:
// edge 3 + 2 = 5, top 5 + CaptionHeight() + 1.
RECT FrameInsets(DWORD style, DWORD exStyle)
{
    int edge = 0;
    if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (style & WS_THICKFRAME) ||
        (exStyle & WS_EX_DLGMODALFRAME))
        edge = 3;
    else if (style & WS_BORDER)
        edge = 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        edge += 2;
    if (exStyle & WS_EX_STATICEDGE)
        edge += 1;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? CaptionHeight() + 1 : 0;
    return RECT{edge, edge + caption, edge, edge};
}

}  // namespace win::user

namespace win {

using namespace user;

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param)
{
    return CallBoundary(HWND(nullptr), [&]() -> HWND {
        // Null on a missing class name, a class without a procedure, a parent handle that is not
        // registered, or WS_CHILD without a parent.
        if (!className)
            return nullptr;
        EnsureHost();
        WNDPROC proc = ClassProc(className);
        if (!proc)
            return nullptr;
        Window* parentWindow = parent ? Find(parent) : nullptr;
        if (parent && !parentWindow)
            return nullptr;
        if ((style & WS_CHILD) && !parentWindow)
            return nullptr;

        auto window = std::make_shared<Window>();
        window->className = className;
        window->proc = proc;
        window->thread = std::this_thread::get_id();
        window->queue = QueueOfThisThread();
        // WS_VISIBLE is held back until the creation messages are done: ShowWindow at the end then
        // sees a change from hidden and sends WM_SHOWWINDOW, which it skips when the bit is
        // already set.
        window->style = style & ~WS_VISIBLE;
        window->exStyle = exStyle;
        // Null or integer-resource names give empty text.
        window->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
        window->instance = instance;
        // menuOrId is the control id for a child; for a top-level window a given parent becomes
        // the owner, lifted to that parent's top-level window.
        if (style & WS_CHILD) {
            window->parent = parent;
            window->id = int(reinterpret_cast<INT_PTR>(menuOrId));
        } else if (parent) {
            window->owner = TopLevelOf(parent);
        }
        // CW_USEDEFAULT in x places the window at 0,0 whatever y is; in width it gives a 0 by 0
        // rectangle whatever height is.
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
        window->rect = RECT{x, y, x + width, y + height};
        // Registered before any message is sent, so the WM_NCCREATE and WM_CREATE handlers can
        // Find the window and install its state.
        HWND hwnd = Register(window);
        // An owned top-level window is no child: its owner neither paints nor lists it.
        if (style & WS_CHILD)
            parentWindow->children.push_back(hwnd);

        // Fields follow CREATESTRUCTA's order, cy before cx and y before x; style here still
        // carries WS_VISIBLE as the caller passed it.
        CREATESTRUCTA create{param, instance, menuOrId,    parent,     height,    width,
                             y,     x,        LONG(style), windowName, className, exStyle};
        // WM_CREATE is sent only when WM_NCCREATE returns nonzero; either refusal tears the
        // half-made window down through DestroyWindow and the call returns null.
        if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
            SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
            DestroyWindow(hwnd);
            return nullptr;
        }
        if (style & WS_VISIBLE)
            ShowWindow(hwnd, SW_SHOW);
        return hwnd;
    });
}

BOOL DestroyWindow(HWND hwnd)
{
    Window* window = Find(hwnd);
    // Unlike ShowWindow and the others that forward through SendCall, a call from another thread
    // just fails with FALSE.
    if (!window || !OnOwnThread(*window))
        return FALSE;
    // Owned windows go first, as the owner's end takes theirs with it.
    if (!(window->style & WS_CHILD))
        for (HWND other : TopLevelWindows())
            if (Window* owned = Find(other); owned && owned->owner == hwnd)
                DestroyWindow(other);
    // A visible top-level window is taken off the display before the destroy notices go out.
    if ((window->style & WS_VISIBLE) && !(window->style & WS_CHILD))
        ShowWindow(hwnd, SW_HIDE);
    // Every WM_DESTROY goes out before any WM_NCDESTROY and before anything is unregistered, so
    // those handlers still see the whole tree.
    SendDestroyNotices(hwnd);
    FreeWindow(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    auto window = FindShared(hwnd);
    if (!window)
        return FALSE;
    // alive is read under the owning queue's lock, as the Window declares; the shared_ptr keeps
    // the Window alive while the lock is taken.
    std::lock_guard lock(window->queue->lock);
    return window->alive ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd)
{
    Window* window = Find(hwnd);
    if (!window)
        return nullptr;
    // One answer serves both relations: a child's parent, or a top-level window's owner.
    return (window->style & WS_CHILD) ? window->parent : window->owner;
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    Window* window = Find(hwnd);
    // Walks every WS_CHILD ancestor, so grandchildren count; the walk stops at a top-level window,
    // so an owned window is no child of its owner.
    while (window && (window->style & WS_CHILD)) {
        if (window->parent == parent)
            return TRUE;
        window = Find(window->parent);
    }
    return FALSE;
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    Window* window = Find(hwnd);
    if (!window)
        return nullptr;
    if (relation == GW_OWNER)
        return window->owner;
    if (relation == GW_CHILD)
        return window->children.empty() ? nullptr : window->children.front();
    // Sibling relations use the parent's children list; a top-level window has no parent, so they
    // give null for it.
    Window* parent = Find(window->parent);
    if (!parent)
        return nullptr;
    auto& siblings = parent->children;
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        // GW_HWNDNEXT of the last child and GW_HWNDPREV of the first give null.
        return it + 1 < siblings.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV:
        return it > siblings.begin() ? *(it - 1) : nullptr;
    default:
        return nullptr;
    }
}

HWND GetDlgItem(HWND dialog, int id)
{
    Window* window = Find(dialog);
    if (!window)
        return nullptr;
    // Direct children only, first match in creation order; nested controls are not searched.
    for (HWND child : window->children)
        if (Window* item = Find(child); item && item->id == id)
            return child;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* window = Find(hwnd);
    // 0 for unknown handles and for top-level windows, whatever their id field holds.
    return window && (window->style & WS_CHILD) ? window->id : 0;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    // Null text is sent as an empty string; the result is TRUE when the window's WM_SETTEXT
    // handler returns nonzero.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Cleared first, so a window that does not fill the buffer still leaves an empty string.
    buffer[0] = '\0';
    return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd)
{
    return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    auto window = FindShared(hwnd);
    if (!window)
        return FALSE;
    if (!OnOwnThread(*window))
        return BOOL(SendCall(hwnd, [hwnd, enable] { return LRESULT(EnableWindow(hwnd, enable)); }));
    bool wasDisabled = window->style & WS_DISABLED;
    // Nothing changes when the window is already in the asked state; e.g. enabling an enabled
    // window returns FALSE at once, with no WM_ENABLE.
    if (bool(enable) == !wasDisabled)
        return wasDisabled;
    if (enable) {
        window->style &= ~WS_DISABLED;
    } else {
        window->style |= WS_DISABLED;
        auto queue = QueueOfThisThread();
        // Focus on the window or any descendant is dropped, and capture released, so a disabled
        // window keeps neither.
        if (queue->focus == hwnd || IsChild(hwnd, queue->focus))
            SetFocus(nullptr);
        if (queue->capture == hwnd)
            ReleaseCapture();
    }
    SendMessageA(hwnd, WM_ENABLE, WPARAM(enable ? TRUE : FALSE), 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyAccessibility(hwnd, display::AccessibleChange::States);
    // The state before the call: nonzero when the window was disabled.
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Window* window = Find(hwnd);
    return window && !(window->style & WS_DISABLED);
}

BOOL IsWindowVisible(HWND hwnd)
{
    Window* window = Find(hwnd);
    // Visible only when the window and every ancestor up to its top-level window have WS_VISIBLE;
    // a broken parent chain counts as hidden.
    while (window) {
        if (!(window->style & WS_VISIBLE))
            return FALSE;
        if (!(window->style & WS_CHILD))
            return TRUE;
        window = Find(window->parent);
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    Window* window = Find(hwnd);
    return window && (window->style & WS_MINIMIZE);
}

BOOL ShowWindow(HWND hwnd, int command)
{
    auto window = FindShared(hwnd);
    if (!window)
        return FALSE;
    if (!OnOwnThread(*window))
        return BOOL(SendCall(hwnd, [hwnd, command] { return LRESULT(ShowWindow(hwnd, command)); }));
    BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = command != SW_HIDE;
    // The minimised state changes only for a top-level window, only on a showing command, and only
    // when it differs; SW_RESTORE and SW_SHOWNORMAL clear it.
    bool minimise = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
    bool topLevel = !(window->style & WS_CHILD);
    if (topLevel && minimise != bool(window->style & WS_MINIMIZE) && show &&
        (minimise || command == SW_RESTORE || command == SW_SHOWNORMAL)) {
        window->style = minimise ? window->style | WS_MINIMIZE : window->style & ~WS_MINIMIZE;
        RECT r = window->rect;
        // wParam is 1 for minimised and 0 for restored; lParam carries the outer rectangle's size,
        // each side cut to 16 bits.
        SendMessageA(hwnd, WM_SIZE, minimise ? 1 : 0, MAKELPARAM(WORD(r.right - r.left), WORD(r.bottom - r.top)));
    }
    if (show != bool(wasVisible)) {
        // WM_SHOWWINDOW goes out before the style bit flips, so its handler still sees the old
        // visibility.
        SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        window->style = show ? window->style | WS_VISIBLE : window->style & ~WS_VISIBLE;
        if (!show) {
            auto queue = QueueOfThisThread();
            // Focus inside a window being hidden moves to the parent for a child, or to nothing
            // for a top-level window.
            if (queue->focus == hwnd || IsChild(hwnd, queue->focus)) {
                HWND parent = GetParent(hwnd);
                SetFocus(topLevel ? nullptr : parent);
            }
        }
    }
    if (topLevel) {
        display::Current().Show(hwnd, show);
        if (show != bool(wasVisible))
            NotifyAccessibility(hwnd, display::AccessibleChange::Shown, show);
        // SW_SHOWNA, SW_SHOWNOACTIVATE and the minimising commands show without activating, which
        // is why the tooltip shows with SW_SHOWNA.
        if (show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !minimise)
            ActivateWindow(hwnd);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // Returns the visibility before the command, not whether it changed.
    return wasVisible;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    Window* window = Find(hwnd);
    if (!window || !rect)
        return FALSE;
    *rect = window->rect;
    // A child's rect is relative to its parent's client area; adding the parent's client origin,
    // which recurses up the chain, gives screen coordinates.
    if (window->style & WS_CHILD) {
        POINT origin{0, 0};
        ClientToScreen(window->parent, &origin);
        OffsetRect(rect, origin.x, origin.y);
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    Window* window = Find(hwnd);
    if (!window || !rect)
        return FALSE;
    RECT insets = FrameInsets(window->style, window->exStyle);
    // Outer size minus the frame insets, floored at 0; e.g. 100 by 50 with WS_BORDER gives 98 by
    // 48.
    int width = window->rect.right - window->rect.left - insets.left - insets.right;
    int height = window->rect.bottom - window->rect.top - insets.top - insets.bottom;
    *rect = RECT{0, 0, std::max(width, 0), std::max(height, 0)};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    Window* window = Find(hwnd);
    if (!window || !point)
        return FALSE;
    RECT outer;
    GetWindowRect(hwnd, &outer);
    RECT insets = FrameInsets(window->style, window->exStyle);
    // The client origin is the outer top-left plus the left and top insets; e.g. a captioned
    // window at 200,100 has its client origin at 203 and 104 + CaptionHeight().
    point->x += outer.left + insets.left;
    point->y += outer.top + insets.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    POINT origin{0, 0};
    if (!point || !ClientToScreen(hwnd, &origin))
        return FALSE;
    // Subtracts the client origin that ClientToScreen gives for a zero point.
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// insertAfter is unnamed and unused, so this call never changes z-order.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    auto window = FindShared(hwnd);
    if (!window)
        return FALSE;
    if (!OnOwnThread(*window))
        return BOOL(SendCall(hwnd, [=] { return LRESULT(SetWindowPos(hwnd, nullptr, x, y, cx, cy, flags)); }));
    RECT old = window->rect;
    RECT& r = window->rect;
    if (!(flags & SWP_NOMOVE))
        r = RECT{x, y, x + (old.right - old.left), y + (old.bottom - old.top)};
    if (!(flags & SWP_NOSIZE)) {
        // A resize keeps the top-left corner, the new one when moved in the same call; negative
        // sizes are floored at 0.
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    bool topLevel = !(window->style & WS_CHILD);
    // Only top-level windows are placed on the display; children live in their parent's
    // coordinates.
    if (topLevel)
        display::Current().Place(hwnd, r);
    if (r.left != old.left || r.top != old.top) {
        POINT client{0, 0};
        // WM_MOVE carries the client origin: screen coordinates for a top-level window,
        // parent-client coordinates for a child.
        ClientToScreen(hwnd, &client);
        if (!topLevel)
            ScreenToClient(window->parent, &client);
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(client.x), WORD(client.y)));
    }
    if (r.right - r.left != old.right - old.left || r.bottom - r.top != old.bottom - old.top) {
        RECT client;
        GetClientRect(hwnd, &client);
        // WM_SIZE carries the new client size, not the outer size.
        SendMessageA(hwnd, WM_SIZE, 0, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
    }
    // SWP_SHOWWINDOW shows without activating.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    if (!(flags & SWP_NOREDRAW)) {
        InvalidateRect(hwnd, nullptr, TRUE);
        // The parent is repainted too, so the area the child left is redrawn.
        if (!topLevel)
            InvalidateRect(window->parent, nullptr, TRUE);
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // repaint FALSE maps to SWP_NOREDRAW; no z-order change or activation is asked for.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    Window* window = Find(hwnd);
    if (!window)
        return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(GetParent(hwnd));
    case GWL_ID:
        return window->id;
    case GWL_STYLE:
        return LONG(window->style);
    case GWL_EXSTYLE:
        return LONG(window->exStyle);
    case GWLP_USERDATA:
        return window->userData;
    default:
        // Other negative indexes give 0; non-negative ones read the dialogData slots, 0 when never
        // set.
        if (index < 0)
            return 0;
        auto it = window->dialogData.find(index);
        return it == window->dialogData.end() ? 0 : it->second;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Window* window = Find(hwnd);
    if (!window)
        return 0;
    // Read before the change so the old value can be returned.
    LONG_PTR previous = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC:
        window->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_ID:
        window->id = int(value);
        break;
    case GWL_STYLE:
        window->style = DWORD(value);
        break;
    case GWL_EXSTYLE:
        window->exStyle = DWORD(value);
        break;
    case GWLP_USERDATA:
        window->userData = value;
        break;
    default:
        // GWLP_HINSTANCE, GWLP_HWNDPARENT and unknown negative indexes change nothing and return
        // 0, even though the read above may have found a value.
        if (index < 0)
            return 0;
        window->dialogData[index] = value;
    }
    return previous;
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    return LONG(GetWindowLongPtrA(hwnd, index));
}
LONG SetWindowLongA(HWND hwnd, int index, LONG value)
{
    return LONG(SetWindowLongPtrA(hwnd, index, value));
}

}  // namespace win
