// What windows tell assistive technology: one node per control, with its
// role, name, states and action, and the changes that screen readers follow.
#include <cctype>

#include "platform/display/display.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/internal.h"
#include "platform/user32/listview.h"

namespace win::user {
namespace {

using display::AccessibleNode;
using display::AccessibleRole;

// Icon and bitmap statics are icons, and etched ones are separators, whatever they answer; every
// other type asks the control itself.
AccessibleRole StaticRole(HWND hwnd, DWORD style)
{
    switch (style & SS_TYPEMASK) {
    case SS_ICON:
    case SS_BITMAP:
        return AccessibleRole::Icon;
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME:
        return AccessibleRole::Separator;
    default:
        break;
    }
    // A control that is more than its class says answers with its own role.
    LRESULT own = SendMessageA(hwnd, WM_GETOBJECT, 0, OBJID_CLIENT);
    // Only ROLE_SYSTEM_LINK changes the outcome; any other answer, including 0 from a control that
    // ignores WM_GETOBJECT, leaves it a label.
    return own == ROLE_SYSTEM_LINK ? AccessibleRole::Link : AccessibleRole::Label;
}

// The rows and columns, and where the column headers lie relative to the top-level window.
void DescribeList(HWND hwnd, const ListViewState& list, AccessibleNode& node)
{
    node.role = AccessibleRole::Table;
    node.focusable = true;
    for (const ListColumn& column : list.columns)
        node.columns.push_back(column.text);
    for (const ListRow& row : list.rows) {
        node.rows.push_back(row.cells);
        node.selected.push_back(row.selected);
    }
    node.focusedRow = list.focused;
    node.firstShown = list.top;
    ListLayout layout = LayOutList(hwnd, list);
    // The count of rows that fit a page comes from the same layout the list is drawn with.
    node.shownCount = layout.perPage;
    node.rowHeight = layout.rowHeight;
    POINT client{0, 0};
    ClientToScreen(hwnd, &client);
    RECT top;
    GetWindowRect(TopLevelOf(hwnd), &top);
    // list.left is subtracted from the header positions: with the client at screen x 120, the
    // top-level window at x 100 and list.left 30, the first header starts at -10.
    int left = client.x - top.left - list.left, y = client.y - top.top;
    for (const ListColumn& column : list.columns) {
        // Headers are laid end to end, each as wide as its column and as tall as the layout's
        // header.
        node.headerRects.push_back(RECT{left, y, left + column.width, y + layout.header});
        left += column.width;
    }
}

void DescribeControl(Window& window, AccessibleNode& node)
{
    HWND hwnd = window.hwnd;
    // Text is taken to carry an & mnemonic unless a static has SS_NOPREFIX; buttons always do.
    bool prefixed = true;
    if (window.className == "Button") {
        node.role = AccessibleRole::PushButton;
        node.action = "click";
        node.focusable = true;
        node.isDefault = ShowsAsDefault(hwnd);
    } else if (window.className == "Static") {
        node.role = StaticRole(hwnd, window.style);
        prefixed = !(window.style & SS_NOPREFIX);
        if (node.role == AccessibleRole::Link) {
            node.action = "activate";
            node.focusable = true;
        }
    } else if (const ListViewState* list = ListViewOf(hwnd)) {
        DescribeList(hwnd, *list, node);
    }
    // A label that was given ROLE_SYSTEM_STATUSBAR through SetAccessibleRole reports as a status
    // bar; other roles ignore that setting.
    if (node.role == AccessibleRole::Label && window.accessibleRole == ROLE_SYSTEM_STATUSBAR)
        node.role = AccessibleRole::StatusBar;
    node.hasText = node.role == AccessibleRole::Label || node.role == AccessibleRole::StatusBar;
    // A table takes no name or key from its window text, only from accessibleName when one is set.
    if (node.role != AccessibleRole::Table) {
        node.name = prefixed ? WithoutMnemonic(window.text) : window.text;
        // A mnemonic of 0 leaves keyBinding empty; a key of 's' yields "Alt+S".
        if (char key = prefixed ? MnemonicOf(window.text) : 0)
            node.keyBinding = std::string("Alt+") + char(std::toupper(static_cast<unsigned char>(key)));
    }
    // A name set through SetAccessibleName overrides the text-based name for every role.
    if (!window.accessibleName.empty())
        node.name = window.accessibleName;
}

}  // namespace

// An unknown handle yields a default node with no hwnd. The rectangle is relative to the top-level
// window's outer corner, so a top-level window itself starts at 0,0.
AccessibleNode DescribeAccessible(HWND hwnd)
{
    AccessibleNode node;
    Window* window = Find(hwnd);
    if (!window)
        return node;
    node.hwnd = hwnd;
    node.visible = IsWindowVisible(hwnd);
    node.enabled = IsWindowEnabled(hwnd);
    node.focused = GetFocus() == hwnd;
    RECT outer, top;
    GetWindowRect(hwnd, &outer);
    GetWindowRect(TopLevelOf(hwnd), &top);
    node.rect = RECT{outer.left - top.left, outer.top - top.top, outer.right - top.left, outer.bottom - top.top};
    // Child windows are described as controls; a window that is not a child is a popup menu, an
    // alert or a dialog.
    if (window->style & WS_CHILD) {
        DescribeControl(*window, node);
    } else if (IsMenuPopup(hwnd)) {
        node.role = AccessibleRole::Menu;
        node.name = "System";
        DescribeMenu(hwnd, node);
    } else {
        node.role = window->alert ? AccessibleRole::Alert : AccessibleRole::Dialog;
        node.name = window->text;
    }
    return node;
}

std::vector<HWND> AccessibleChildren(HWND top)
{
    Window* window = Find(top);
    // Returns a copy of the child list, or an empty list for an unknown handle.
    return window ? window->children : std::vector<HWND>{};
}

// Posts rather than sends, so the action runs when the control's queue is next pumped, not inside
// the caller. Roles other than push buttons and links do nothing.
void DoAccessibleAction(HWND control)
{
    AccessibleNode node = DescribeAccessible(control);
    if (!node.enabled || !node.visible)
        return;
    if (node.role == AccessibleRole::PushButton) {
        PostMessageA(control, BM_CLICK, 0, 0);
    } else if (node.role == AccessibleRole::Link) {
        // A link opens its address on the space bar.
        PostMessageA(control, WM_KEYDOWN, VK_SPACE, 1);
        // The key-up lParam sets the transition and previous-state bits with a repeat count of 1,
        // as a real key release does.
        PostMessageA(control, WM_KEYUP, VK_SPACE, LPARAM(0xC0000001));
    }
}

// Only the selected bit changes, because stateMask names only it; row goes to LVM_SETITEMSTATE
// unchecked.
void SelectAccessibleRow(HWND table, int row, bool selected)
{
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    SendMessageA(table, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

// Success is judged by reading the focus back, because the focus may not land on the control.
bool FocusAccessible(HWND control)
{
    AccessibleNode node = DescribeAccessible(control);
    if (!node.focusable || !node.enabled || !node.visible)
        return false;
    SetFocus(control);
    return GetFocus() == control;
}

// A window with no top-level ancestor sends no notification.
void NotifyAccessibility(HWND hwnd, display::AccessibleChange change, int detail)
{
    if (HWND top = TopLevelOf(hwnd))
        display::Current().AccessibleChanged(top, hwnd, change, detail);
}

}  // namespace win::user

namespace win {

using namespace user;

// A null name clears the set name, and the text-based name is used again.
BOOL SetAccessibleName(HWND hwnd, LPCSTR name)
{
    Window* window = Find(hwnd);
    if (!window)
        return FALSE;
    window->accessibleName = name ? name : "";
    NotifyAccessibility(hwnd, display::AccessibleChange::Text);
    return TRUE;
}

BOOL SetAccessibleRole(HWND hwnd, LRESULT role)
{
    Window* window = Find(hwnd);
    if (!window)
        return FALSE;
    window->accessibleRole = role;
    // A role change is announced as a States change.
    NotifyAccessibility(hwnd, display::AccessibleChange::States);
    return TRUE;
}

}  // namespace win
