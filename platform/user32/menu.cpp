// Menus: the system menu of a window, its items, and the popup that shows it.
#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/call_boundary.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"
#include "platform/user32/queue.h"

namespace win::user {
namespace {

// Flags hold MF_ bits; separator, grey and disabled bits decide drawing and whether the entry can
// be chosen. The text may carry an & before the mnemonic letter and, after a tab, accelerator text
// shown right-aligned.
struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
};

struct Menu {
    std::vector<MenuItem> items;
};

// Guards only the set of live menus, not the items inside a menu.
std::mutex g_menusLock;
// An HMENU is a Menu pointer cast to a handle; this set records which of them are live.
std::set<Menu*>& Menus()
{
    static std::set<Menu*> menus;
    return menus;
}

// Returns null for any handle not in the set, so a destroyed or foreign handle is never
// dereferenced here.
Menu* MenuFrom(HMENU handle)
{
    std::lock_guard lock(g_menusLock);
    auto* menu = reinterpret_cast<Menu*>(handle);
    return Menus().contains(menu) ? menu : nullptr;
}

// With MF_BYPOSITION, item is an index; otherwise it is a command id, separators are skipped and
// the first entry with that id wins.
MenuItem* ItemOf(HMENU handle, UINT item, UINT flags)
{
    Menu* menu = MenuFrom(handle);
    if (!menu)
        return nullptr;
    if (flags & MF_BYPOSITION)
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    for (MenuItem& entry : menu->items)
        if (!(entry.flags & MF_SEPARATOR) && entry.id == item)
            return &entry;
    return nullptr;
}

// Entries are greyed from the style. For a minimised window Restore is enabled and Move and
// Minimize are greyed; otherwise the reverse. Close is always enabled. The menu is freed by
// DestroySystemMenu.
HMENU MakeSystemMenu(DWORD style)
{
    auto* menu = new Menu;
    auto grey = [](bool enabled) { return enabled ? MF_ENABLED : MF_GRAYED; };
    bool minimised = style & WS_MINIMIZE;
    menu->items = {
        {grey(minimised), SC_RESTORE, "&Restore"},
        {grey(!minimised), SC_MOVE, "&Move"},
        {grey(style & WS_THICKFRAME), SC_SIZE, "&Size"},
        {grey((style & WS_MINIMIZEBOX) && !minimised), SC_MINIMIZE, "Mi&nimize"},
        {grey(style & WS_MAXIMIZEBOX), SC_MAXIMIZE, "Ma&ximize"},
        {MF_SEPARATOR, 0, ""},
        {MF_ENABLED, SC_CLOSE, "&Close\tAlt+F4"},
    };
    std::lock_guard lock(g_menusLock);
    Menus().insert(menu);
    return reinterpret_cast<HMENU>(menu);
}

// The popup that shows a menu while TrackMenu runs.
struct MenuPopupState : ClassState {
    // hot is the highlighted index, -1 for none. chosen stays 0 unless an entry is picked, and
    // done ends TrackMenu's loop.
    HMENU menu = nullptr;
    int hot = -1;
    UINT chosen = 0;
    bool done = false;
};

int ItemHeight()
{
    return gdi::ScaleForDpi(18);
}
// Unlike ItemHeight, this is not scaled for DPI.
constexpr int SEPARATOR_HEIGHT = 9;

// Adds a top margin of 3 to the heights of the entries before index. For the system menu with
// ItemHeight 18, index 6 (Close) gets 3 + 5*18 + 9 = 102.
int ItemTop(const Menu& menu, int index)
{
    int y = 3;
    for (int i = 0; i < index; ++i)
        y += (menu.items[i].flags & MF_SEPARATOR) ? SEPARATOR_HEIGHT : ItemHeight();
    return y;
}

// y is in client coordinates. Gives -1 above the first entry or below the last.
int ItemAt(const Menu& menu, int y)
{
    for (size_t i = 0; i < menu.items.size(); ++i) {
        int top = ItemTop(menu, int(i));
        int height = (menu.items[i].flags & MF_SEPARATOR) ? SEPARATOR_HEIGHT : ItemHeight();
        if (y >= top && y < top + height)
            return int(i);
    }
    return -1;
}

bool Choosable(const MenuItem& item)
{
    return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// A null menu paints no entries, but the paint is still begun and ended, so the window is
// validated.
void PaintPopup(HWND hwnd, MenuPopupState& state)
{
    Menu* menu = MenuFrom(state.menu);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; menu && i < menu->items.size(); ++i) {
        const MenuItem& item = menu->items[i];
        int top = ItemTop(*menu, int(i));
        if (item.flags & MF_SEPARATOR) {
            // A separator is an etched line, 2 pixels down inside its 9-pixel row.
            RECT line{1, top + 3, client.right - 1, top + 5};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        RECT row{3, top, client.right - 3, top + ItemHeight()};
        bool hot = int(i) == state.hot;
        if (hot)
            FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        // The label is the text before the tab, drawn left; the accelerator is the text after it,
        // drawn right-aligned in the same box.
        std::string label = item.text.substr(0, item.text.find('\t'));
        std::string accel = item.text.find('\t') == std::string::npos ? "" : item.text.substr(item.text.find('\t') + 1);
        bool grey = !Choosable(item);
        RECT textBox{row.left + gdi::ScaleForDpi(18), row.top, row.right - 8, row.bottom};
        // A greyed entry that is not highlighted gets an embossed look: the label is drawn first
        // in the highlight colour shifted by (1,1), then in grey over it.
        if (grey && !hot) {
            SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
            RECT shadow = textBox;
            OffsetRect(&shadow, 1, 1);
            DrawTextA(dc, label.c_str(), -1, &shadow, DT_SINGLELINE | DT_VCENTER);
        }
        SetTextColor(dc, grey  ? GetSysColor(COLOR_GRAYTEXT)
                         : hot ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                               : GetSysColor(COLOR_BTNTEXT));
        // No DT_NOPREFIX, so DrawTextA underlines the letter after an & instead of printing the &.
        DrawTextA(dc, label.c_str(), -1, &textBox, DT_SINGLELINE | DT_VCENTER);
        DrawTextA(dc, accel.c_str(), -1, &textBox, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
    // The stock font is deselected before EndPaint so the DC is handed back as it came.
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// The entry step entries away from the highlighted one, passing over separators.
int Neighbour(const MenuPopupState& state, int step)
{
    Menu* menu = MenuFrom(state.menu);
    // With no hot entry, a step of 1 lands on index 0 and a step of -1 lands on the last one.
    // Example: count 7, hot -1 and step -1 give (0 - 1 + 7) % 7 = 6. With hot 4 and step 1, index
    // 5 is a separator, so 6 is returned.
    int count = int(menu->items.size());
    for (int n = 0, i = state.hot; n < count; ++n) {
        i = ((i < 0 && step < 0 ? 0 : i) + step + count) % count;
        if (!(menu->items[i].flags & MF_SEPARATOR))
            return i;
    }
    // Reached only if every entry is a separator, which leaves the highlight as it is.
    return state.hot;
}

// Out-of-range indexes (such as -1 from ItemAt or an empty highlight) and greyed entries are
// ignored, and the popup stays open.
void Choose(MenuPopupState& state, int index)
{
    Menu* menu = MenuFrom(state.menu);
    if (index < 0 || index >= int(menu->items.size()) || !Choosable(menu->items[index]))
        return;
    state.chosen = UINT(menu->items[index].id);
    state.done = true;
}

// Screen readers hear which entry is highlighted.
void SetHot(HWND popup, MenuPopupState& state, int hot)
{
    // An unchanged highlight sends no second notification. -1 is passed on as well.
    if (hot == state.hot)
        return;
    state.hot = hot;
    NotifyAccessibility(popup, display::AccessibleChange::Selection, hot);
}

// Handles keyboard and mouse input while the popup is open.
void HandleInput(HWND popup, MenuPopupState& state, const MSG& msg)
{
    Menu* menu = MenuFrom(state.menu);
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        switch (msg.wParam) {
        case VK_ESCAPE:
            // Escape closes the popup with chosen still 0.
            state.done = true;
            break;
        case VK_UP:
            SetHot(popup, state, Neighbour(state, -1));
            break;
        case VK_DOWN:
            SetHot(popup, state, Neighbour(state, 1));
            break;
        case VK_RETURN:
            Choose(state, state.hot);
            break;
        default: {
            // Only A–Z count as mnemonics, lowered to compare with MnemonicOf. The first matching
            // entry is highlighted and then chosen; a greyed one stays highlighted and the popup
            // stays open.
            char letter = char(msg.wParam >= 'A' && msg.wParam <= 'Z' ? msg.wParam - 'A' + 'a' : 0);
            for (size_t i = 0; letter && i < menu->items.size(); ++i)
                if (!(menu->items[i].flags & MF_SEPARATOR) && MnemonicOf(menu->items[i].text) == letter) {
                    SetHot(popup, state, int(i));
                    Choose(state, int(i));
                    break;
                }
        }
        }
    } else if (msg.message == WM_MOUSEMOVE && msg.hwnd == popup) {
        // The y coordinate is in client coordinates of the popup.
        SetHot(popup, state, ItemAt(*menu, GET_Y_LPARAM(msg.lParam)));
    } else if (msg.message == WM_LBUTTONUP && msg.hwnd == popup) {
        Choose(state, ItemAt(*menu, GET_Y_LPARAM(msg.lParam)));
    } else if ((msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) && msg.hwnd != popup) {
        state.done = true;
    }
    // Every input repaints the popup without erasing, because the highlight may have moved.
    InvalidateRect(popup, nullptr, FALSE);
}

// Posted to the popup: choose the entry at wParam, as assistive technology asks.
constexpr UINT MN_CHOOSE = WM_USER + 1;

// These messages, for any window, go to HandleInput during tracking instead of being dispatched.
// WM_NCLBUTTONDOWN is included so that clicks on other windows' frames also close the popup.
bool IsInput(UINT msg)
{
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           msg == WM_NCLBUTTONDOWN;
}

}  // namespace

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // This state is what StateOf<MenuPopupState> finds once TrackMenu has created the popup.
    case WM_CREATE: {
        auto state = std::make_unique<MenuPopupState>();
        Find(hwnd)->state = std::move(state);
        return 0;
    }
    case WM_PAINT:
        if (auto* state = StateOf<MenuPopupState>(hwnd))
            PaintPopup(hwnd, *state);
        return 0;
    // The choice arrives through the queue, so Choose runs on the popup's thread while TrackMenu's
    // loop is waiting.
    case MN_CHOOSE:
        if (auto* state = StateOf<MenuPopupState>(hwnd))
            Choose(*state, int(wParam));
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// A window counts as a menu popup only when it holds MenuPopupState.
bool IsMenuPopup(HWND hwnd)
{
    return StateOf<MenuPopupState>(hwnd) != nullptr;
}

// Rectangles are relative to the popup's window rectangle: the frame insets are added to the
// client layout, and the width is the window's width less the insets and a 3-pixel margin on each
// side.
void DescribeMenu(HWND popup, display::AccessibleNode& node)
{
    auto* state = StateOf<MenuPopupState>(popup);
    Menu* menu = state ? MenuFrom(state->menu) : nullptr;
    if (!menu)
        return;
    RECT outer;
    GetWindowRect(popup, &outer);
    RECT insets = FrameInsets(GetWindowLongA(popup, GWL_STYLE), GetWindowLongA(popup, GWL_EXSTYLE));
    for (const MenuItem& item : menu->items) {
        display::AccessibleMenuItem entry;
        size_t tab = item.text.find('\t');
        std::string label = item.text.substr(0, tab);
        entry.name = WithoutMnemonic(label);
        entry.mnemonic = MnemonicOf(label);
        entry.accelerator = tab == std::string::npos ? "" : item.text.substr(tab + 1);
        entry.separator = item.flags & MF_SEPARATOR;
        entry.enabled = Choosable(item);
        // The layout index is the number of entries node already holds.
        int top = ItemTop(*menu, int(node.items.size()));
        int height = entry.separator ? SEPARATOR_HEIGHT : ItemHeight();
        entry.rect = RECT{insets.left + 3, insets.top + top, outer.right - outer.left - insets.right - 3,
                          insets.top + top + height};
        node.items.push_back(entry);
    }
    node.hotItem = state->hot;
}

// The message is posted, so this returns before the choice is made. Windows that are not menu
// popups are ignored.
void ChooseMenuItem(HWND popup, int item)
{
    if (IsMenuPopup(popup))
        PostMessageA(popup, MN_CHOOSE, WPARAM(item), 0);
}

void DestroySystemMenu(HMENU handle)
{
    // The menu leaves the registry before it is deleted, so later lookups of the handle yield
    // null.
    Menu* menu = MenuFrom(handle);
    if (!menu)
        return;
    {
        std::lock_guard lock(g_menusLock);
        Menus().erase(menu);
    }
    delete menu;
}

UINT TrackMenu(HMENU handle, HWND owner, POINT screen, bool byKeyboard)
{
    Menu* menu = MenuFrom(handle);
    if (!menu)
        return 0;
    // The width is at least 60, or the widest text plus 60. Tabs become spaces so the accelerator
    // is measured with the label.
    int width = 60;
    for (const MenuItem& item : menu->items) {
        std::string label = item.text;
        std::replace(label.begin(), label.end(), '\t', ' ');
        width =
            std::max<int>(width, gdi::MeasureText(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), label).cx + 60);
    }
    // Adds a bottom margin of 3 and 2*3 more below the last entry. For the system menu with
    // ItemHeight 18: 102 + 18 + 3 + 6 = 129.
    int height = ItemTop(*menu, int(menu->items.size())) + 3 + 2 * 3;
    HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "#32768", "", WS_POPUP | WS_DLGFRAME, screen.x,
                                 screen.y, width, height, owner, nullptr, nullptr, nullptr);
    if (!popup)
        return 0;
    auto* state = StateOf<MenuPopupState>(popup);
    state->menu = handle;
    // Opening by keyboard highlights the first entry that is not a separator.
    if (byKeyboard)
        state->hot = Neighbour(*state, 1);
    // SW_SHOWNA shows the popup without taking activation from the owner.
    ShowWindow(popup, SW_SHOWNA);
    if (state->hot >= 0)
        NotifyAccessibility(popup, display::AccessibleChange::Selection, state->hot);
    // Capture sends mouse input to the popup. The previous capture holder is restored after
    // tracking.
    HWND oldCapture = SetCapture(popup);
    MSG msg;
    // The loop also ends if the owner is destroyed while the popup is open.
    while (!state->done && IsWindow(owner)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // WM_QUIT is posted again so the caller's own loop still sees it.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (IsInput(msg.message))
            HandleInput(popup, *state, msg);
        else
            DispatchMessageA(&msg);
    }
    // The choice is read before DestroyWindow, because the state belongs to the popup window.
    UINT chosen = state->chosen;
    if (GetCapture() == popup)
        ReleaseCapture();
    if (oldCapture)
        SetCapture(oldCapture);
    ShowWindow(popup, SW_HIDE);
    DestroyWindow(popup);
    return chosen;
}

}  // namespace win::user

namespace win {

using namespace user;

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    return CallBoundary(HMENU(nullptr), [&]() -> HMENU {
        Window* window = Find(hwnd);
        // Windows without WS_SYSMENU have no system menu and get null.
        if (!window || !(window->style & WS_SYSMENU))
            return nullptr;
        // Revert frees the window's menu. The next request builds a fresh one from the current
        // style.
        if (revert) {
            if (window->systemMenu)
                DestroySystemMenu(window->systemMenu);
            window->systemMenu = nullptr;
            return nullptr;
        }
        if (!window->systemMenu)
            window->systemMenu = MakeSystemMenu(window->style);
        return window->systemMenu;
    });
}

BOOL AppendMenuA(HMENU handle, UINT flags, UINT_PTR id, LPCSTR text)
{
    return CallBoundary(BOOL(FALSE), [&]() -> BOOL {
        Menu* menu = MenuFrom(handle);
        if (!menu)
            return FALSE;
        // Separators and null text are stored with empty text. flags are kept exactly as passed.
        menu->items.push_back(MenuItem{flags, id, (flags & MF_SEPARATOR) || !text ? "" : text});
        return TRUE;
    });
}

int GetMenuItemCount(HMENU handle)
{
    Menu* menu = MenuFrom(handle);
    // An unknown handle gives -1, which is different from an empty menu's 0.
    return menu ? int(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position)
{
    // A negative position gives UINT(-1). A separator gives its stored id, which is 0 for the
    // system menu's separator.
    MenuItem* item = position >= 0 ? ItemOf(handle, UINT(position), MF_BYPOSITION) : nullptr;
    return item ? UINT(item->id) : UINT(-1);
}

int GetMenuStringA(HMENU handle, UINT which, LPSTR buffer, int size, UINT flags)
{
    MenuItem* item = ItemOf(handle, which, flags);
    if (!item)
        return 0;
    // With no buffer, gives the length without copying. The count includes & and any tab and
    // accelerator text.
    if (!buffer || size <= 0)
        return int(item->text.size());
    // Truncates to fit the terminator. Example: "&Move" with size 4 copies "&Mo" and returns 3.
    int n = std::min<int>(int(item->text.size()), size - 1);
    std::memcpy(buffer, item->text.data(), n);
    buffer[n] = '\0';
    return n;
}

UINT GetMenuState(HMENU handle, UINT which, UINT flags)
{
    MenuItem* item = ItemOf(handle, which, flags);
    // The raw stored flags, or UINT(-1) for a missing item.
    return item ? item->flags : UINT(-1);
}

BOOL EnableMenuItem(HMENU handle, UINT which, UINT flags)
{
    MenuItem* item = ItemOf(handle, which, flags);
    if (!item)
        return -1;
    // flags both selects the lookup mode and supplies the new grey and disabled bits. The previous
    // grey and disabled bits are what is returned.
    BOOL previous = BOOL(item->flags & (MF_GRAYED | MF_DISABLED));
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

}  // namespace win
