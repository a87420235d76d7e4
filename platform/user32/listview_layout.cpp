// Where a list view's header, rows and scroll bars lie.
#include <algorithm>

#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"
#include "platform/user32/listview.h"

namespace win::user {

// Computed afresh from the client size, the font and the contents on every call, so callers always
// get the current geometry. A row is the font's line height plus 3 and the header is the line
// height plus 6.
ListLayout LayOutList(HWND hwnd, const ListViewState& list)
{
    ListLayout layout;
    HFONT font = DialogFont(hwnd);
    layout.rowHeight = gdi::FontLineHeight(font) + 3;
    layout.header = gdi::FontLineHeight(font) + 6;
    for (const ListColumn& column : list.columns)
        layout.contentWidth += column.width;
    RECT client;
    GetClientRect(hwnd, &client);
    // SM_CXVSCROLL gives the thickness of both bars.
    int bar = GetSystemMetrics(SM_CXVSCROLL);
    int rowsHeight = int(list.rows.size()) * layout.rowHeight;
    // Each bar takes room from the other's direction, so decide twice.
    for (int pass = 0; pass < 2; ++pass) {
        // For example, with a client height of 300, a header of 20, 280 pixels of rows and a bar
        // of 16: the first pass has no vertical bar. If the columns then need a horizontal bar,
        // the second pass compares 280 with 264 and adds the vertical bar as well.
        layout.vertical = rowsHeight > client.bottom - layout.header - (layout.horizontal ? bar : 0);
        layout.horizontal = layout.contentWidth > client.right - (layout.vertical ? bar : 0);
    }
    int right = client.right - (layout.vertical ? bar : 0);
    int bottom = client.bottom - (layout.horizontal ? bar : 0);
    // The clamps keep a tiny client area from giving an inverted rows rectangle.
    layout.rows = RECT{0, std::min(layout.header, bottom), std::max(right, 0), std::max(bottom, 0)};
    if (layout.vertical)
        layout.vbar = RECT{right, 0, client.right, bottom};
    if (layout.horizontal)
        layout.hbar = RECT{0, bottom, right, client.bottom};
    // perPage is at least 1, so paging and EnsureVisible always move by a whole row.
    layout.perPage = std::max(1, int(layout.rows.bottom - layout.rows.top) / layout.rowHeight);
    return layout;
}

// The flags and indices are reset first, so every miss reports LVHT_NOWHERE and -1. Adding
// list.left measures x from the content's start. Rows past the last one and x past the last column
// miss.
LRESULT SubItemHitTest(HWND hwnd, const ListViewState& list, LVHITTESTINFO* info)
{
    if (!info)
        return -1;
    ListLayout layout = LayOutList(hwnd, list);
    info->flags = LVHT_NOWHERE;
    info->iItem = info->iSubItem = -1;
    if (!PtInRect(&layout.rows, info->pt))
        return -1;
    int row = list.top + (info->pt.y - layout.rows.top) / layout.rowHeight;
    int x = info->pt.x + list.left;
    for (int column = 0, left = 0; column < int(list.columns.size()) && row < int(list.rows.size()); ++column) {
        left += list.columns[column].width;
        if (x < left) {
            info->flags = LVHT_ONITEMLABEL;
            info->iItem = row;
            info->iSubItem = column;
            return row;
        }
    }
    return -1;
}

LRESULT GetSubItemRect(HWND hwnd, const ListViewState& list, int row, RECT* rect)
{
    if (!rect || row < 0 || row >= int(list.rows.size()) || rect->top < 0 || rect->top >= int(list.columns.size()))
        return FALSE;
    ListLayout layout = LayOutList(hwnd, list);
    // rect->top carries the column index. The result is in scrolled client coordinates, so rows
    // above list.top get a top above the rows area.
    int column = rect->top;
    int left = -list.left;
    for (int c = 0; c < column; ++c)
        left += list.columns[c].width;
    int top = layout.rows.top + (row - list.top) * layout.rowHeight;
    *rect = RECT{left, top, left + list.columns[column].width, top + layout.rowHeight};
    return TRUE;
}

// Arrow buttons as long as the bar is thick sit at each end. The thumb's length follows page over
// total, at least 8 pixels unless the track is shorter. For example, a track of 200 with page 20
// of total 100 gives length 40, and position 40 of range 80 puts it 80 pixels down the track.
Thumb ThumbOf(const RECT& bar, bool vertical, int position, int pageSize, int total)
{
    int arrow = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    int start = (vertical ? bar.top : bar.left) + arrow;
    int track = std::max(0, int(vertical ? bar.bottom - bar.top : bar.right - bar.left) - 2 * arrow);
    // When everything fits or there is no track, the thumb has length 0 and is not drawn.
    if (total <= pageSize || track <= 0)
        return Thumb{start, 0};
    int length = std::clamp(track * pageSize / total, std::min(8, track), track);
    int range = total - pageSize;
    return Thumb{start + (track - length) * std::clamp(position, 0, range) / range, length};
}

BarPart BarPartAt(const RECT& bar, bool vertical, const Thumb& thumb, POINT at)
{
    if (!PtInRect(&bar, at))
        return BarPart::None;
    int arrow = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    int along = vertical ? at.y : at.x;
    int begin = vertical ? bar.top : bar.left, end = vertical ? bar.bottom : bar.right;
    if (along < begin + arrow)
        return BarPart::LineUp;
    if (along >= end - arrow)
        return BarPart::LineDown;
    // With no thumb, the track between the arrows does nothing on a press.
    if (thumb.length == 0)
        return BarPart::None;
    if (along < thumb.start)
        return BarPart::PageUp;
    if (along >= thumb.start + thumb.length)
        return BarPart::PageDown;
    return BarPart::Thumb;
}

}  // namespace win::user
