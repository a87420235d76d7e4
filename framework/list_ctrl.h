// CListCtrl: the list-view control in report mode.
#pragma once

#include "framework/wnd.h"
#include "platform/user32/commctrl.h"

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = win::LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);

    // From another thread the row reaches the window's thread as a message, in order with
    // the other calls made there; the answer is then nItem.
    int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    // From another thread: delivered in order like InsertItem; the answer is then TRUE.
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);

    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemCount() const;

    // The row under pInfo->pt, or -1; pInfo->iSubItem its column.
    int SubItemHitTest(win::LVHITTESTINFO* pInfo) const;
    // Where a cell lies now, in the list's client coordinates.
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
    // The width of a text in the list's font.
    int GetStringWidth(LPCTSTR lpsz) const;
};
