// The list-view control in report mode: a header of columns and rows of texts.
#include <algorithm>
#include <cstring>

#include "platform/gdi32/gdi_object.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/internal.h"

namespace win::user {
namespace {

struct Column {
    std::string text;
    int format = LVCFMT_LEFT;
    int width = 0;
};

struct ListViewState : ClassState {
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;  // each row one text per column
    int top = 0;                                 // first row shown
};

int RowHeight(HWND hwnd)
{
    return gdi::FontLineHeight(DialogFont(hwnd)) + 3;
}
int HeaderHeight(HWND hwnd)
{
    return gdi::FontLineHeight(DialogFont(hwnd)) + 6;
}

int RowsPerPage(HWND hwnd)
{
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(0, int(client.bottom - HeaderHeight(hwnd)) / RowHeight(hwnd));
}

void ScrollTo(HWND hwnd, ListViewState& list, int top)
{
    int last = std::max(0, int(list.rows.size()) - RowsPerPage(hwnd));
    top = std::clamp(top, 0, last);
    if (top == list.top)
        return;
    list.top = top;
    InvalidateRect(hwnd, nullptr, TRUE);
}

int CopyOut(const std::string& text, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    int n = std::min<int>(int(text.size()), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

LRESULT InsertColumn(ListViewState& list, int index, const LVCOLUMNA* column)
{
    if (!column)
        return -1;
    index = std::clamp(index, 0, int(list.columns.size()));
    Column added;
    if ((column->mask & LVCF_TEXT) && column->pszText)
        added.text = column->pszText;
    if (column->mask & LVCF_FMT)
        added.format = column->fmt & LVCFMT_JUSTIFYMASK;
    if (column->mask & LVCF_WIDTH)
        added.width = column->cx;
    list.columns.insert(list.columns.begin() + index, added);
    for (auto& row : list.rows)
        row.insert(row.begin() + std::min<size_t>(index, row.size()), "");
    return index;
}

LRESULT GetColumn(ListViewState& list, int index, LVCOLUMNA* column)
{
    if (!column || index < 0 || index >= int(list.columns.size()))
        return FALSE;
    const Column& c = list.columns[index];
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
    if (!item || item->iSubItem != 0 || item->iItem < 0)
        return -1;
    int index = std::min(item->iItem, int(list.rows.size()));
    std::vector<std::string> row(std::max<size_t>(list.columns.size(), 1));
    if ((item->mask & LVIF_TEXT) && item->pszText)
        row[0] = item->pszText;
    list.rows.insert(list.rows.begin() + index, std::move(row));
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

LRESULT SetItemText(HWND hwnd, ListViewState& list, int index, const LVITEMA* item)
{
    if (!item || index < 0 || index >= int(list.rows.size()) || item->iSubItem < 0)
        return FALSE;
    auto& row = list.rows[index];
    if (item->iSubItem >= int(std::max<size_t>(list.columns.size(), 1)))
        return FALSE;
    row.resize(std::max<size_t>(row.size(), item->iSubItem + 1));
    row[item->iSubItem] = item->pszText ? item->pszText : "";
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT GetItemText(ListViewState& list, int index, LVITEMA* item)
{
    if (!item || index < 0 || index >= int(list.rows.size()))
        return 0;
    const auto& row = list.rows[index];
    std::string text = item->iSubItem >= 0 && item->iSubItem < int(row.size()) ? row[item->iSubItem] : "";
    return CopyOut(text, item->pszText, item->cchTextMax);
}

void DrawCell(HDC dc, const std::string& text, RECT box, int format)
{
    InflateRect(&box, -6, 0);
    UINT align = format == LVCFMT_RIGHT ? DT_RIGHT : format == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    DrawTextA(dc, text.c_str(), -1, &box, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void OnPaint(HWND hwnd, ListViewState& list)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ oldFont = SelectObject(dc, DialogFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    int header = HeaderHeight(hwnd), rowHeight = RowHeight(hwnd);
    int x = 0;
    for (const Column& column : list.columns) {
        RECT cell{x, 0, x + column.width, header};
        DrawFrameButton(dc, cell, false);
        DrawCell(dc, column.text, cell, column.format);
        x += column.width;
    }
    if (x < client.right) {
        RECT rest{x, 0, client.right, header};
        DrawFrameButton(dc, rest, false);
    }
    for (int i = list.top, y = header; i < int(list.rows.size()) && y < client.bottom; ++i, y += rowHeight) {
        x = 0;
        for (size_t c = 0; c < list.columns.size(); ++c) {
            RECT cell{x, y, x + list.columns[c].width, y + rowHeight};
            DrawCell(dc, c < list.rows[i].size() ? list.rows[i][c] : "", cell, list.columns[c].format);
            x += list.columns[c].width;
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* list = StateOf<ListViewState>(hwnd);
    switch (msg) {
    case WM_CREATE:
        Find(hwnd)->state = std::make_unique<ListViewState>();
        return 0;
    case WM_PAINT:
        OnPaint(hwnd, *list);
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_WINDOW));
        return 1;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_MOUSEWHEEL:
        ScrollTo(hwnd, *list, list->top - short(HIWORD(wParam)) / 40);
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP:
            ScrollTo(hwnd, *list, list->top - 1);
            break;
        case VK_DOWN:
            ScrollTo(hwnd, *list, list->top + 1);
            break;
        case VK_PRIOR:
            ScrollTo(hwnd, *list, list->top - RowsPerPage(hwnd));
            break;
        case VK_NEXT:
            ScrollTo(hwnd, *list, list->top + RowsPerPage(hwnd));
            break;
        case VK_HOME:
            ScrollTo(hwnd, *list, 0);
            break;
        case VK_END:
            ScrollTo(hwnd, *list, int(list->rows.size()));
            break;
        default:
            break;
        }
        return 0;
    case LVM_INSERTCOLUMNA:
        return InsertColumn(*list, int(wParam), reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNA:
        return GetColumn(*list, int(wParam), reinterpret_cast<LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNWIDTH:
        return int(wParam) < int(list->columns.size()) ? list->columns[wParam].width : 0;
    case LVM_INSERTITEMA:
        return InsertItem(hwnd, *list, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMTEXTA:
        return SetItemText(hwnd, *list, int(wParam), reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMTEXTA:
        return GetItemText(*list, int(wParam), reinterpret_cast<LVITEMA*>(lParam));
    case LVM_GETITEMCOUNT:
        return LRESULT(list->rows.size());
    case LVM_DELETEALLITEMS:
        list->rows.clear();
        list->top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTOPINDEX:
        return list->top;
    case LVM_GETCOUNTPERPAGE:
        return RowsPerPage(hwnd);
    case LVM_ENSUREVISIBLE: {
        int row = int(wParam);
        if (row < list->top)
            ScrollTo(hwnd, *list, row);
        else if (row >= list->top + RowsPerPage(hwnd))
            ScrollTo(hwnd, *list, row - RowsPerPage(hwnd) + 1);
        return TRUE;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win::user
