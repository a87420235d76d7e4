/*
 * Shows a results row's full path as a tooltip when the first column cuts it off:
 * PreTranslateMessage passes mouse moves over the list to UpdateResultTip and relays them to the
 * tooltip, which holds at most one tool.
 */
#include <string>

#include "ui/scanner_dlg.h"

using namespace win;

namespace {

constexpr UINT_PTR RESULT_TIP_ID = 1;
// The room a cell leaves either side of its text.
constexpr int CELL_MARGINS = 2 * 6;

}  // namespace

BOOL CScannerDlg::PreTranslateMessage(MSG* pMsg)
{
    // The null check keeps messages with no window from matching a list not yet created.
    if (pMsg->hwnd == m_lstResults.m_hWnd && pMsg->hwnd != nullptr) {
        if (pMsg->message == WM_MOUSEMOVE)
            UpdateResultTip(CPoint(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)));
        if (m_wndResultTip.m_hWnd != nullptr)
            m_wndResultTip.RelayEvent(pMsg);
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CScannerDlg::UpdateResultTip(CPoint point)
{
    LVHITTESTINFO hit{};
    hit.pt = point;
    int nRow = m_lstResults.SubItemHitTest(&hit);
    CRect rcCell;
    CString strPath;
    bool bCut = false;
    if (nRow >= 0 && hit.iSubItem == 0 && m_lstResults.GetSubItemRect(nRow, 0, LVIR_LABEL, rcCell)) {
        strPath = m_lstResults.GetItemText(nRow, 0);
        // The cell counts as cut when the text is wider than the label rectangle less its margins.
        bCut = m_lstResults.GetStringWidth(strPath) > rcCell.Width() - CELL_MARGINS;
    }
    // A cell that is not cut is treated as row -1, so moving among such cells changes nothing.
    if (!bCut)
        nRow = -1;
    bool bSameCell =
        nRow == m_nTipRow &&
        (nRow < 0 || (rcCell.left == m_rcTip.left && rcCell.top == m_rcTip.top && rcCell.right == m_rcTip.right));
    // The tooltip is made on first need; if that fails nothing is shown.
    if (bSameCell || (m_wndResultTip.m_hWnd == nullptr && !m_wndResultTip.Create(this)))
        return;
    // The old tool is removed before a new one is added, since both use RESULT_TIP_ID.
    m_wndResultTip.DelTool(&m_lstResults, RESULT_TIP_ID);
    m_nTipRow = nRow;
    m_rcTip = rcCell;
    if (bCut)
        m_wndResultTip.AddTool(&m_lstResults, strPath, &rcCell, RESULT_TIP_ID);
}
