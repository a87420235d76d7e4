// The list-view control's state and geometry, shared by its input, its
// painting and what it tells assistive technology.
#pragma once

#include <string>
#include <vector>

#include "platform/user32/commctrl.h"
#include "platform/user32/window.h"

namespace win::user {

struct ListColumn {
    std::string text;
    int format = 0;
    int width = 0;
};

struct ListRow {
    std::vector<std::string> cells;  // one text per column
    bool selected = false;
};

// What a drag with the left button moves.
enum class ListDrag { None, ColumnEdge, VerticalThumb, HorizontalThumb };

struct ListViewState : ClassState {
    std::vector<ListColumn> columns;
    std::vector<ListRow> rows;
    int top = 0;       // first row shown
    int left = 0;      // pixels scrolled to the right
    int focused = -1;  // the row with the focus mark
    int anchor = -1;   // where a Shift selection starts
    ListDrag drag = ListDrag::None;
    int dragColumn = 0;  // the column whose edge is dragged
    int dragOffset = 0;  // pointer to the dragged edge or thumb start
};

// Where the parts of a list view lie in its client area.
struct ListLayout {
    int rowHeight = 0;
    int header = 0;  // header height
    RECT rows{};     // the area that shows rows, below the header
    bool vertical = false;
    bool horizontal = false;
    RECT vbar{};  // the scroll bars, empty when not shown
    RECT hbar{};
    int perPage = 0;  // whole rows that fit
    int contentWidth = 0;
};

ListLayout LayOutList(HWND hwnd, const ListViewState& list);

// The row and column of the cell under info->pt (client coordinates), as
// LVM_SUBITEMHITTEST answers: the row, or -1 over no cell.
LRESULT SubItemHitTest(HWND hwnd, const ListViewState& list, LVHITTESTINFO* info);
// The cell of `row` and the column rect->top where it lies now, as
// LVM_GETSUBITEMRECT answers; rect->left: LVIR_BOUNDS or LVIR_LABEL.
LRESULT GetSubItemRect(HWND hwnd, const ListViewState& list, int row, RECT* rect);

// Parts of a scroll bar under a point.
enum class BarPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// The thumb of a scroll bar along [start, end) showing pageSize of total from position.
struct Thumb {
    int start = 0;
    int length = 0;
};
Thumb ThumbOf(const RECT& bar, bool vertical, int position, int pageSize, int total);
BarPart BarPartAt(const RECT& bar, bool vertical, const Thumb& thumb, POINT at);

// The list view's state behind hwnd, null for other windows.
const ListViewState* ListViewOf(HWND hwnd);

void PaintListView(HWND hwnd, const ListViewState& list);

}  // namespace win::user
