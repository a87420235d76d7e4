/*
 * Drives the list-view control by sending LVM messages to m_hWnd for columns, rows, cell text, hit
 * tests and sizes. Text arguments are first copied into a std::string, so a null text becomes
 * empty and each message gets a writable buffer. InsertItem and SetItemText return early without a
 * window. When called from a thread other than the one that attached the window, they post the
 * same send through PostInOrder with copies of every argument and return an assumed answer. The
 * other methods send directly. GetItemText reads into a buffer that doubles until the text fits.
 */
#include "framework/list_ctrl.h"

#include <string>

#include "framework/cross_thread.h"

using namespace win;

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    // The column struct takes a non-const pointer, so the heading is copied into storage that
    // lives until the send returns.
    std::string heading = lpszColumnHeading != nullptr ? lpszColumnHeading : "";
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.fmt = nFormat;
    column.pszText = heading.data();
    // -1 means "leave unset": the mask names only the fields filled in, and the control picks the
    // rest.
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return static_cast<int>(
        SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&column)));
}

namespace {

LRESULT SendInsertItem(HWND hWnd, UINT nMask, int nItem, std::string text, UINT nState, UINT nStateMask, int nImage,
                       LPARAM lParam)
{
    LVITEMA item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.state = nState;
    item.stateMask = nStateMask;
    item.pszText = text.data();
    item.iImage = nImage;
    item.lParam = lParam;
    return SendMessageA(hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

LRESULT SendSetItemText(HWND hWnd, int nItem, int nSubItem, std::string text)
{
    LVITEMA item{};
    item.iSubItem = nSubItem;
    item.pszText = text.data();
    return SendMessageA(hWnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam)
{
    // Copied before the cross-thread branch so the posted lambda owns its own text.
    std::string text = lpszItem != nullptr ? lpszItem : "";
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr)
        return -1;
    // The lambda captures by value, so the text copy outlives this call. The answer is the
    // requested nItem, not the index the control actually chooses.
    if (IsOtherThread()) {
        afx_detail::PostInOrder(hWnd,
                                [=] { SendInsertItem(hWnd, nMask, nItem, text, nState, nStateMask, nImage, lParam); });
        return nItem;
    }
    return static_cast<int>(SendInsertItem(hWnd, nMask, nItem, std::move(text), nState, nStateMask, nImage, lParam));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    std::string text = lpszText != nullptr ? lpszText : "";
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr)
        return FALSE;
    if (IsOtherThread()) {
        afx_detail::PostInOrder(hWnd, [=] { SendSetItemText(hWnd, nItem, nSubItem, text); });
        return TRUE;
    }
    return static_cast<BOOL>(SendSetItemText(hWnd, nItem, nSubItem, std::move(text)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // Grows the buffer until the whole text fits.
    for (int size = 256;; size *= 2) {
        std::string buffer(static_cast<size_t>(size), '\0');
        LVITEMA item{};
        item.iSubItem = nSubItem;
        item.pszText = buffer.data();
        item.cchTextMax = size;
        const LRESULT length =
            SendMessageA(m_hWnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
        // A length of size-1 may mean the text was cut off, so the loop retries with double the
        // buffer. A 300-character text fills 255 of 256 bytes, then fits in 512 and returns.
        if (length < size - 1)
            return CString(buffer.data(), length > 0 ? static_cast<int>(length) : 0);
    }
}

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessageA(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* pInfo) const
{
    return static_cast<int>(SendMessageA(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const
{
    // LVM_GETSUBITEMRECT reads the area kind from left and the column from top of this in-out
    // rectangle, and writes the result back into it.
    RECT rect{nArea, iSubItem, 0, 0};
    if (!SendMessageA(m_hWnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&rect)))
        return FALSE;
    ref = rect;
    return TRUE;
}

int CListCtrl::GetStringWidth(LPCTSTR lpsz) const
{
    return static_cast<int>(SendMessageA(m_hWnd, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(lpsz)));
}
