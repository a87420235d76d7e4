// Painting the list view: header, rows with selection and focus mark, scroll bars.
#include <algorithm>

#include "platform/gdi32/gdi_object.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/internal.h"
#include "platform/user32/listview.h"

namespace win::user {
namespace {

void DrawCell(HDC dc, const std::string& text, RECT box, int format)
{
    // The text is inset 6 pixels from each side of the cell, drawn on one line, with '&' shown as
    // typed and overflow cut with an ellipsis.
    InflateRect(&box, -6, 0);
    UINT align = format == LVCFMT_RIGHT ? DT_RIGHT : format == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    DrawTextA(dc, text.c_str(), -1, &box, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// A small filled triangle pointing up, down, left or right, centred in box.
void DrawArrowGlyph(cairo_t* cr, const RECT& box, int dx, int dy)
{
    // The half-size r is 3.5 pixels at 96 dpi, scaled to the screen. For vertical arrows, the flat
    // edge lies at cy - dy*r/2 and the point at cy + dy*r/2, so dy -1 points up. Horizontal arrows
    // follow dx in the same way.
    double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0, r = 3.5 * gdi::ScreenDpi() / 96;
    gdi::SetSourceColor(cr, GetSysColor(COLOR_BTNTEXT));
    if (dy) {
        cairo_move_to(cr, cx - r, cy - dy * r / 2);
        cairo_line_to(cr, cx + r, cy - dy * r / 2);
        cairo_line_to(cr, cx, cy + dy * r / 2);
    } else {
        cairo_move_to(cr, cx - dx * r / 2, cy - r);
        cairo_line_to(cr, cx - dx * r / 2, cy + r);
        cairo_line_to(cr, cx + dx * r / 2, cy);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Arrow buttons are squares as thick as the bar, the same size that ThumbOf and BarPartAt use, so
// the drawn parts line up with the parts a press finds.
void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, const Thumb& thumb)
{
    cairo_t* cr = gdi::DcCairo(dc);
    gdi::FillBox(cr, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, RGB(234, 232, 227));
    int arrow = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    RECT first = vertical ? RECT{bar.left, bar.top, bar.right, bar.top + arrow}
                          : RECT{bar.left, bar.top, bar.left + arrow, bar.bottom};
    RECT last = vertical ? RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom}
                         : RECT{bar.right - arrow, bar.top, bar.right, bar.bottom};
    DrawFrameButton(dc, first, false);
    DrawFrameButton(dc, last, false);
    DrawArrowGlyph(cr, first, vertical ? 0 : -1, vertical ? -1 : 0);
    DrawArrowGlyph(cr, last, vertical ? 0 : 1, vertical ? 1 : 0);
    if (thumb.length > 0) {
        RECT box = vertical ? RECT{bar.left, thumb.start, bar.right, thumb.start + thumb.length}
                            : RECT{thumb.start, bar.top, thumb.start + thumb.length, bar.bottom};
        DrawFrameButton(dc, box, false);
    }
}

void DrawHeader(HDC dc, const ListViewState& list, const ListLayout& layout)
{
    // Columns start at -list.left to follow the horizontal scroll, and columns of width 0 draw
    // nothing.
    int x = -list.left;
    for (const ListColumn& column : list.columns) {
        RECT cell{x, 0, x + column.width, layout.header};
        if (column.width > 0) {
            DrawFrameButton(dc, cell, false);
            DrawCell(dc, column.text, cell, column.format);
        }
        x += column.width;
    }
    // A blank header button fills the space between the last column and the rows' right edge.
    if (x < layout.rows.right) {
        RECT rest{x, 0, layout.rows.right, layout.header};
        DrawFrameButton(dc, rest, false);
    }
}

void DrawRows(HDC dc, HWND hwnd, const ListViewState& list, const ListLayout& layout)
{
    bool focused = GetFocus() == hwnd;
    cairo_t* cr = gdi::DcCairo(dc);
    // Clipping to the rows area keeps rows and the focus rectangle out of the header and scroll
    // bars. The save and restore undo the clip for the scroll bars drawn next.
    cairo_save(cr);
    cairo_rectangle(cr, layout.rows.left, layout.rows.top, layout.rows.right - layout.rows.left,
                    layout.rows.bottom - layout.rows.top);
    cairo_clip(cr);
    int width = std::max(layout.contentWidth, int(layout.rows.right)) - list.left;
    // Drawing starts at list.top and stops at the last row or the bottom of the rows area.
    for (int i = list.top, y = layout.rows.top; i < int(list.rows.size()) && y < layout.rows.bottom;
         ++i, y += layout.rowHeight) {
        RECT line{-list.left, y, -list.left + width, y + layout.rowHeight};
        // Without a style that keeps it, the selection shows only while the list has the focus.
        bool highlighted = focused && list.rows[i].selected;
        if (highlighted)
            FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
        // The text colour follows the highlight, so selected rows use the highlight text colour on
        // the highlight fill.
        SetTextColor(dc, GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        int x = -list.left;
        for (size_t c = 0; c < list.columns.size(); ++c) {
            RECT cell{x, y, x + list.columns[c].width, y + layout.rowHeight};
            if (cell.right > cell.left)
                DrawCell(dc, c < list.rows[i].cells.size() ? list.rows[i].cells[c] : "", cell, list.columns[c].format);
            x += list.columns[c].width;
        }
        // The focus rectangle is drawn around the focused row's band, and only while the list has
        // the focus.
        if (focused && i == list.focused)
            DrawFocusRect(dc, &line);
    }
    cairo_restore(cr);
}

}  // namespace

// Draws in the order header, rows, then scroll bars. When both bars show, the square where they
// meet is filled. The dialog font is selected for the text and the previous font is restored
// before EndPaint.
void PaintListView(HWND hwnd, const ListViewState& list)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    ListLayout layout = LayOutList(hwnd, list);
    HGDIOBJ oldFont = SelectObject(dc, DialogFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawHeader(dc, list, layout);
    DrawRows(dc, hwnd, list, layout);
    if (layout.vertical)
        DrawScrollBar(dc, layout.vbar, true,
                      ThumbOf(layout.vbar, true, list.top, layout.perPage, int(list.rows.size())));
    if (layout.horizontal) {
        int page = layout.rows.right - layout.rows.left;
        DrawScrollBar(dc, layout.hbar, false, ThumbOf(layout.hbar, false, list.left, page, layout.contentWidth));
    }
    if (layout.vertical && layout.horizontal) {
        RECT corner{layout.vbar.left, layout.hbar.top, layout.vbar.right, layout.hbar.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

}  // namespace win::user
