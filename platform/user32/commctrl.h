// The list-view control (report mode) and the tooltip control.
#pragma once

#include "platform/user32/winuser.h"

namespace win {

// The name that ClassProc matches, in any case, to ToolTipProc.
inline constexpr char TOOLTIPS_CLASSA[] = "tooltips_class32";

// List-view styles.
constexpr DWORD LVS_REPORT = 0x0001;

// Item and column masks and formats.
constexpr UINT LVIF_TEXT = 0x0001;
// Marks the state and stateMask fields of LVITEMA as the ones to use.
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
// LVM_SETITEMSTATE changes only the bits named in stateMask; SelectAccessibleRow names this bit
// alone.
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
// Masks the alignment out of fmt, which holds one of the three values above.
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;

// List-view messages.
constexpr UINT LVM_FIRST = 0x1000;
// Each message is a fixed offset from LVM_FIRST, listed out of numeric order; LVM_SETITEMSTATE,
// for example, is 0x102B.
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_GETCOLUMNA = LVM_FIRST + 25;
constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 27;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 45;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
// wParam carries the row index, and lParam points to an LVITEMA whose state and stateMask are
// applied.
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_SETITEMTEXTA = LVM_FIRST + 46;
constexpr UINT LVM_INSERTITEMA = LVM_FIRST + 7;
constexpr UINT LVM_GETSTRINGWIDTHA = LVM_FIRST + 17;
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;

// What lies under a point of a list view, and which part of a cell a rectangle is of.
constexpr UINT LVHT_NOWHERE = 0x0001;
// Hit-test results are bits in LVHITTESTINFO::flags.
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_LABEL = 2;

// For LVM_SUBITEMHITTEST, pt is the point to test and the other fields receive the result.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
    int iGroup;
};

// Field order and types follow the Windows layout, because callers pass these structures by
// pointer through LPARAM.
struct LVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    // With LVIF_TEXT set, this points to text to store, or to a buffer of cchTextMax chars to
    // fill.
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};

// cx is the column width in pixels; fmt takes an LVCFMT value when LVCF_FMT is set in mask.
struct LVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
};

// Tooltip messages and delay kinds.
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
// Tooltip messages are offsets from WM_USER.
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
constexpr UINT TTM_DELTOOLA = WM_USER + 5;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_POP = WM_USER + 28;
// Selects which delay TTM_SETDELAYTIME sets.
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;

// The caller sets cbSize to sizeof(TOOLINFOA); hwnd and uId together name a tool.
struct TOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};

}  // namespace win
