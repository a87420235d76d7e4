// The list-view control in report mode: a header of columns and rows of texts
// that scroll, can be selected and copied.
#include <algorithm>
#include <cstring>

#include "platform/display/display.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/internal.h"
#include "platform/user32/listview.h"

namespace win::user {
namespace {

// How far from a column's right edge in the header a press still takes the edge.
constexpr int EDGE_GRIP = 4;
constexpr int LINE_PIXELS = 16;

// Clamps top to 0 through rows minus perPage and left to 0 through content width minus visible
// width, then repaints only if either changed. For example, with 50 rows and perPage 20, a top of
// 40 becomes 30. With fewer rows than a page, the upper bound is max(0, negative), which is 0.
void ScrollTo(HWND hwnd, ListViewState& list, int top, int left)
{
    ListLayout layout = LayOutList(hwnd, list);
    top = std::clamp(top, 0, std::max(0, int(list.rows.size()) - layout.perPage));
    left = std::clamp(left, 0, std::max(0, layout.contentWidth - int(layout.rows.right - layout.rows.left)));
    if (top == list.top && left == list.left)
        return;
    list.top = top;
    list.left = left;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls as little as needed. A row above the top becomes the top row, and a row below the page
// becomes the bottom row. For example, with top 10 and perPage 20, row 35 gives top 16, showing
// rows 16 to 35. ScrollTo clamps the result, so rows out of range scroll to an end.
void EnsureVisible(HWND hwnd, ListViewState& list, int row)
{
    int perPage = LayOutList(hwnd, list).perPage;
    if (row < list.top)
        ScrollTo(hwnd, list, row, list.left);
    else if (row >= list.top + perPage)
        ScrollTo(hwnd, list, row - perPage + 1, list.left);
}

// Screen readers follow the focus mark and the selection.
void SelectionChanged(HWND hwnd, const ListViewState& list)
{
    // The whole client area is repainted because the old and new selection and focus mark can lie
    // anywhere. The detail passed is the focused row, or -1 when there is none.
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyAccessibility(hwnd, display::AccessibleChange::Selection, list.focused);
}

// Moves the focus mark to row; selects it alone, or the run from the anchor with extend.
void FocusRow(HWND hwnd, ListViewState& list, int row, bool extend)
{
    // Returning here also keeps the clamp below from getting an upper bound of -1, which
    // std::clamp does not allow.
    if (list.rows.empty())
        return;
    row = std::clamp(row, 0, int(list.rows.size()) - 1);
    // Without extend, or before any anchor exists, the row becomes the anchor, so the run is that
    // row alone. For example, with anchor 3, Shift with row 7 selects rows 3 to 7, and the anchor
    // stays 3 for the next extension.
    if (!extend || list.anchor < 0)
        list.anchor = row;
    int from = std::min(list.anchor, row), to = std::max(list.anchor, row);
    // Each row outside the run is deselected, including rows toggled earlier with Ctrl.
    for (int i = 0; i < int(list.rows.size()); ++i)
        list.rows[i].selected = i >= from && i <= to;
    list.focused = row;
    EnsureVisible(hwnd, list, row);
    SelectionChanged(hwnd, list);
}

// The selected rows as "Files<TAB>Status" lines, put on the clipboard.
void CopySelection(const ListViewState& list)
{
    // Cells are joined in column order and every line ends in a newline. Rows follow list order,
    // not the order they were selected. When no row is selected, the clipboard is left untouched.
    std::string text;
    for (const ListRow& row : list.rows) {
        if (!row.selected)
            continue;
        for (size_t c = 0; c < row.cells.size(); ++c)
            text += (c ? "\t" : "") + row.cells[c];
        text += "\n";
    }
    if (!text.empty())
        display::Current().SetClipboardText(text);
}

// Walks the right edges in client coordinates, starting at -list.left so the edges follow the
// horizontal scroll. Returns the first column whose edge lies within EDGE_GRIP of x, or -1. For
// example, with widths 100 and 80 and no scroll, the edges are 100 and 180: x 103 gives 0 and x
// 150 gives -1. A zero-width column shares the previous edge, so the earlier column wins.
int ColumnEdgeAt(const ListViewState& list, int x)
{
    int edge = -list.left;
    for (size_t c = 0; c < list.columns.size(); ++c) {
        edge += list.columns[c].width;
        if (std::abs(x - edge) <= EDGE_GRIP)
            return int(c);
    }
    return -1;
}

// Whether the pointer rests on a column's edge in the header, where a drag resizes.
bool OverColumnEdge(HWND hwnd, const ListViewState& list)
{
    // The pointer is read now because WM_SETCURSOR, the only caller, carries no pointer position.
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(hwnd, &at);
    ListLayout layout = LayOutList(hwnd, list);
    return at.y >= 0 && at.y < layout.header && at.x < layout.rows.right && ColumnEdgeAt(list, at.x) >= 0;
}

// A vertical line step is one row and a page is perPage rows. A horizontal line step is
// LINE_PIXELS and a page is the visible width. Any part other than LineUp, LineDown or PageUp
// counts as a page down, since OnLButtonDown handles Thumb itself.
void ScrollBy(HWND hwnd, ListViewState& list, const ListLayout& layout, bool vertical, BarPart part)
{
    int page = vertical ? layout.perPage : int(layout.rows.right - layout.rows.left);
    int line = vertical ? 1 : LINE_PIXELS;
    int step = part == BarPart::LineUp     ? -line
               : part == BarPart::LineDown ? line
               : part == BarPart::PageUp   ? -page
                                           : page;
    if (vertical)
        ScrollTo(hwnd, list, list.top + step, list.left);
    else
        ScrollTo(hwnd, list, list.top, list.left + step);
}

void OnLButtonDown(HWND hwnd, ListViewState& list, WPARAM keys, POINT at)
{
    // Taking the focus matters because DrawRows shows the selection and focus mark only while the
    // list has the focus.
    SetFocus(hwnd);
    ListLayout layout = LayOutList(hwnd, list);
    // The scroll bars are tried first. The first bar under the point takes the press, and the
    // return skips the header and rows.
    for (bool vertical : {true, false}) {
        const RECT& bar = vertical ? layout.vbar : layout.hbar;
        int position = vertical ? list.top : list.left;
        int page = vertical ? layout.perPage : int(layout.rows.right - layout.rows.left);
        int total = vertical ? int(list.rows.size()) : layout.contentWidth;
        Thumb thumb = ThumbOf(bar, vertical, position, page, total);
        BarPart part = BarPartAt(bar, vertical, thumb, at);
        if (part == BarPart::None)
            continue;
        if (part == BarPart::Thumb) {
            list.drag = vertical ? ListDrag::VerticalThumb : ListDrag::HorizontalThumb;
            // Keeps the distance from the thumb's start to the pointer, so the thumb stays under
            // the same grip point while dragged.
            list.dragOffset = (vertical ? at.y : at.x) - thumb.start;
            SetCapture(hwnd);
        } else {
            ScrollBy(hwnd, list, layout, vertical, part);
        }
        return;
    }
    // A press in the header that misses a column edge does nothing.
    if (at.y < layout.header && at.x < layout.rows.right) {
        int column = ColumnEdgeAt(list, at.x);
        if (column >= 0) {
            list.drag = ListDrag::ColumnEdge;
            list.dragColumn = column;
            // The offset makes the new width equal the pointer x minus the offset. For example,
            // with width 100 and a press at x 102, the offset is 2, and a move to x 150 gives
            // width 148.
            list.dragOffset = at.x - list.columns[column].width;
            SetCapture(hwnd);
        }
        return;
    }
    if (!PtInRect(&layout.rows, at))
        return;
    // This row can lie past the last row when the rows don't fill the area.
    int row = list.top + (at.y - layout.rows.top) / layout.rowHeight;
    // A press below the last row clears the whole selection but leaves focused and anchor as they
    // were.
    if (row >= int(list.rows.size())) {
        for (ListRow& each : list.rows)
            each.selected = false;
        SelectionChanged(hwnd, list);
        return;
    }
    // Ctrl toggles only this row and moves both focus and anchor to it, so a later Shift press
    // extends from here.
    if (keys & MK_CONTROL) {
        list.rows[row].selected = !list.rows[row].selected;
        list.focused = list.anchor = row;
        SelectionChanged(hwnd, list);
        return;
    }
    FocusRow(hwnd, list, row, keys & MK_SHIFT);
}

void OnMouseMove(HWND hwnd, ListViewState& list, POINT at)
{
    ListLayout layout = LayOutList(hwnd, list);
    switch (list.drag) {
    case ListDrag::ColumnEdge:
        // The width never goes below 0. ScrollTo then clamps left again, since a narrower content
        // can leave left past its new maximum.
        list.columns[list.dragColumn].width = std::max(0, int(at.x) - list.dragOffset);
        ScrollTo(hwnd, list, list.top, list.left);
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case ListDrag::VerticalThumb:
    case ListDrag::HorizontalThumb: {
        bool vertical = list.drag == ListDrag::VerticalThumb;
        const RECT& bar = vertical ? layout.vbar : layout.hbar;
        int page = vertical ? layout.perPage : int(layout.rows.right - layout.rows.left);
        int total = vertical ? int(list.rows.size()) : layout.contentWidth;
        // The thumb is taken at position 0, so its start is the start of the track.
        Thumb thumb = ThumbOf(bar, vertical, 0, page, total);
        int arrow = vertical ? bar.right - bar.left : bar.bottom - bar.top;
        // The distance the thumb can travel: the bar's length minus two square arrow buttons as
        // thick as the bar, minus the thumb.
        int track = (vertical ? bar.bottom - bar.top : bar.right - bar.left) - 2 * arrow - thumb.length;
        int moved = (vertical ? at.y : at.x) - list.dragOffset - thumb.start;
        // Maps the pixels moved onto 0 through total minus page, rounded to nearest. For example,
        // with 100 rows, a page of 20 and a track of 160, moving 50 gives (4000 + 80) / 160 = 25.
        // ScrollTo clamps moves past either end.
        int position = track > 0 ? (moved * (total - page) + track / 2) / track : 0;
        if (vertical)
            ScrollTo(hwnd, list, position, list.left);
        else
            ScrollTo(hwnd, list, list.top, position);
        break;
    }
    case ListDrag::None:
        break;
    }
}

// Vertical keys move the focus mark, with Shift extending from the anchor. Left and right only
// scroll. Shift and Ctrl are read from the key state at the time the message is handled.
void OnKeyDown(HWND hwnd, ListViewState& list, UINT key)
{
    bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    int perPage = LayOutList(hwnd, list).perPage;
    int current = list.focused;
    switch (key) {
    case VK_UP:
        // With no focused row, Up and Down both land on row 0 (-1 + 1 for Down). Page Up from -1
        // is clamped to 0 by FocusRow.
        FocusRow(hwnd, list, current < 0 ? 0 : current - 1, shift);
        break;
    case VK_DOWN:
        FocusRow(hwnd, list, current + 1, shift);
        break;
    case VK_PRIOR:
        FocusRow(hwnd, list, current - perPage, shift);
        break;
    case VK_NEXT:
        // Without a focus, Page Down goes to the last row of the first page. Otherwise it moves
        // one page, for example from 5 to 25 with perPage 20, clamped to the last row.
        FocusRow(hwnd, list, current < 0 ? perPage - 1 : current + perPage, shift);
        break;
    case VK_HOME:
        FocusRow(hwnd, list, 0, shift);
        break;
    case VK_END:
        // On an empty list this asks for row -1, which FocusRow ignores.
        FocusRow(hwnd, list, int(list.rows.size()) - 1, shift);
        break;
    case VK_LEFT:
        ScrollTo(hwnd, list, list.top, list.left - LINE_PIXELS);
        break;
    case VK_RIGHT:
        ScrollTo(hwnd, list, list.top, list.left + LINE_PIXELS);
        break;
    case 'A':
        // Ctrl+A selects every row and keeps the focus and anchor where they are.
        if (control) {
            for (ListRow& row : list.rows)
                row.selected = true;
            SelectionChanged(hwnd, list);
        }
        break;
    case 'C':
        if (control)
            CopySelection(list);
        break;
    default:
        break;
    }
}

// Copies at most size - 1 bytes and always writes the terminator. It returns the bytes copied, not
// counting the terminator. For example, "Status" into a size of 4 gives "Sta" and returns 3.
int CopyOut(const std::string& text, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    int n = std::min<int>(int(text.size()), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// A null column gives -1. The index is clamped to 0 through the column count, so a large index
// appends, and the index used is returned.
LRESULT InsertColumn(HWND hwnd, ListViewState& list, int index, const LVCOLUMNA* column)
{
    if (!column)
        return -1;
    index = std::clamp(index, 0, int(list.columns.size()));
    ListColumn added;
    if ((column->mask & LVCF_TEXT) && column->pszText)
        added.text = column->pszText;
    if (column->mask & LVCF_FMT)
        added.format = column->fmt & LVCFMT_JUSTIFYMASK;
    // Widths come in pixels at 96 dpi; the list scales them to the screen's, as it does its text.
    if (column->mask & LVCF_WIDTH)
        added.width = gdi::ScaleForDpi(column->cx);
    list.columns.insert(list.columns.begin() + index, added);
    // Each row gets an empty cell at the same place, so cells stay lined up with columns. The min
    // keeps rows with fewer cells from being indexed past their end.
    for (auto& row : list.rows)
        row.cells.insert(row.cells.begin() + std::min<size_t>(index, row.cells.size()), "");
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

// Fills only the fields the mask asks for. The width returned is the stored one, which
// InsertColumn scaled for the screen, and the text is truncated as CopyOut does.
LRESULT GetColumn(ListViewState& list, int index, LVCOLUMNA* column)
{
    if (!column || index < 0 || index >= int(list.columns.size()))
        return FALSE;
    const ListColumn& c = list.columns[index];
    if (column->mask & LVCF_FMT)
        column->fmt = c.format;
    if (column->mask & LVCF_WIDTH)
        column->cx = c.width;
    if (column->mask & LVCF_TEXT)
        CopyOut(c.text, column->pszText, column->cchTextMax);
    if (column->mask & LVCF_SUBITEM)
        column->iSubItem = index;
    return TRUE;
}

LRESULT InsertItem(HWND hwnd, ListViewState& list, const LVITEMA* item)
{
    // Only items (sub-item 0) can be inserted, and a negative index is refused.
    if (!item || item->iSubItem != 0 || item->iItem < 0)
        return -1;
    // An index past the end appends.
    int index = std::min(item->iItem, int(list.rows.size()));
    ListRow row;
    // A row has one cell per column, and at least one, so the item's text has a place even before
    // any column exists.
    row.cells.resize(std::max<size_t>(list.columns.size(), 1));
    if ((item->mask & LVIF_TEXT) && item->pszText)
        row.cells[0] = item->pszText;
    list.rows.insert(list.rows.begin() + index, std::move(row));
    // Marks at or after the new row move down one so they keep naming the same rows. For example,
    // a focus on 4 with an insert at 2 becomes 5. A mark of -1 is never changed.
    for (int* mark : {&list.focused, &list.anchor})
        if (*mark >= index)
            ++*mark;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyAccessibility(hwnd, display::AccessibleChange::RowAdded, index);
    return index;
}

LRESULT SetItemText(HWND hwnd, ListViewState& list, int index, const LVITEMA* item)
{
    if (!item || index < 0 || index >= int(list.rows.size()) || item->iSubItem < 0)
        return FALSE;
    auto& cells = list.rows[index].cells;
    // A sub-item must be below the column count, or 0 when there are no columns. The row's cells
    // grow when they are shorter, and a null text empties the cell.
    if (item->iSubItem >= int(std::max<size_t>(list.columns.size(), 1)))
        return FALSE;
    cells.resize(std::max<size_t>(cells.size(), item->iSubItem + 1));
    cells[item->iSubItem] = item->pszText ? item->pszText : "";
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT GetItemText(ListViewState& list, int index, LVITEMA* item)
{
    if (!item || index < 0 || index >= int(list.rows.size()))
        return 0;
    const auto& cells = list.rows[index].cells;
    // A sub-item outside the row's cells reads as empty text, so 0 is copied out.
    std::string text = item->iSubItem >= 0 && item->iSubItem < int(cells.size()) ? cells[item->iSubItem] : "";
    return CopyOut(text, item->pszText, item->cchTextMax);
}

LRESULT GetItemState(const ListViewState& list, int index, UINT mask)
{
    if (index < 0 || index >= int(list.rows.size()))
        return 0;
    // Only the selected and focused bits exist here, and the mask picks which of them are
    // reported.
    UINT state = (list.rows[index].selected ? LVIS_SELECTED : 0) | (index == list.focused ? LVIS_FOCUSED : 0);
    return state & mask;
}

// Sets or clears the selected and focused states of one row, or of all with index -1.
LRESULT SetItemState(HWND hwnd, ListViewState& list, int index, const LVITEMA* item)
{
    if (!item || index < -1 || index >= int(list.rows.size()))
        return FALSE;
    // Index -1 walks every row, and any other index walks that row alone. Setting the focus on all
    // rows leaves it on the last one. Clearing it only takes it away from the row that had it. The
    // anchor is never changed.
    for (int i = index < 0 ? 0 : index; i < (index < 0 ? int(list.rows.size()) : index + 1); ++i) {
        if (item->stateMask & LVIS_SELECTED)
            list.rows[i].selected = item->state & LVIS_SELECTED;
        if (item->stateMask & LVIS_FOCUSED)
            list.focused = (item->state & LVIS_FOCUSED) ? i : list.focused == i ? -1 : list.focused;
    }
    SelectionChanged(hwnd, list);
    return TRUE;
}

POINT PointOf(LPARAM lParam)
{
    // Coordinates are signed, so positions left of or above the client area come back negative
    // while the pointer is captured.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

}  // namespace

const ListViewState* ListViewOf(HWND hwnd)
{
    return StateOf<ListViewState>(hwnd);
}

LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The state is looked up before the switch and is null during WM_CREATE, which doesn't use it.
    // The cases that use list rely on the state made there.
    auto* list = StateOf<ListViewState>(hwnd);
    switch (msg) {
    case WM_CREATE:
        Find(hwnd)->state = std::make_unique<ListViewState>();
        return 0;
    case WM_PAINT:
        PaintListView(hwnd, *list);
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_WINDOW));
        // Returning 1 reports the background as erased.
        return 1;
    }
    case WM_GETDLGCODE:
        // Asking for arrows and characters keeps dialog navigation from taking those keys from the
        // list.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // A repaint is needed because the highlight and focus mark are drawn only while the list
        // has the focus.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(hwnd, *list, wParam, PointOf(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(hwnd, *list, PointOf(lParam));
        return 0;
    case WM_SETCURSOR:
        // The resize cursor shows only over a header column edge, and the default cursor shows
        // elsewhere.
        if (OverColumnEdge(hwnd, *list)) {
            SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_LBUTTONUP:
        // Capture is released only when a drag holds it. WM_CAPTURECHANGED then ends the drag,
        // which also ends it if capture is lost some other way.
        if (list->drag != ListDrag::None)
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        list->drag = ListDrag::None;
        return 0;
    // The short cast keeps the wheel delta's sign. A notch of +120 moves the top up three rows and
    // -120 moves it down three. Partial deltas are truncated toward zero, so +30 scrolls nothing.
    case WM_MOUSEWHEEL:
        // Three rows a notch.
        ScrollTo(hwnd, *list, list->top - short(HIWORD(wParam)) * 3 / WHEEL_DELTA, list->left);
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(hwnd, *list, UINT(wParam));
        return 0;
    case LVM_INSERTCOLUMNA:
        return InsertColumn(hwnd, *list, int(wParam), reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNA:
        return GetColumn(*list, int(wParam), reinterpret_cast<LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNWIDTH:
        // Returns the stored pixel width, or 0 past the last column.
        return int(wParam) < int(list->columns.size()) ? list->columns[wParam].width : 0;
    case LVM_INSERTITEMA:
        return InsertItem(hwnd, *list, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMTEXTA:
        return SetItemText(hwnd, *list, int(wParam), reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMTEXTA:
        return GetItemText(*list, int(wParam), reinterpret_cast<LVITEMA*>(lParam));
    case LVM_GETITEMSTATE:
        return GetItemState(*list, int(wParam), UINT(lParam));
    case LVM_SETITEMSTATE:
        return SetItemState(hwnd, *list, int(wParam), reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMCOUNT:
        return LRESULT(list->rows.size());
    case LVM_DELETEALLITEMS:
        // The vertical scroll returns to the top and the focus and anchor are cleared. The
        // horizontal scroll is kept.
        list->rows.clear();
        list->top = 0;
        list->focused = list->anchor = -1;
        SelectionChanged(hwnd, *list);
        return TRUE;
    case LVM_GETTOPINDEX:
        return list->top;
    case LVM_GETCOUNTPERPAGE:
        return LayOutList(hwnd, *list).perPage;
    case LVM_ENSUREVISIBLE:
        EnsureVisible(hwnd, *list, int(wParam));
        return TRUE;
    case LVM_SUBITEMHITTEST:
        return SubItemHitTest(hwnd, *list, reinterpret_cast<LVHITTESTINFO*>(lParam));
    case LVM_GETSUBITEMRECT:
        return GetSubItemRect(hwnd, *list, int(wParam), reinterpret_cast<RECT*>(lParam));
    case LVM_GETSTRINGWIDTHA:
        // The text's width in pixels in the list's dialog font; a null string gives 0.
        return lParam ? gdi::MeasureText(DialogFont(hwnd), reinterpret_cast<LPCSTR>(lParam)).cx : 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win::user
