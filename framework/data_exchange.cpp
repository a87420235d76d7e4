/*
 * Moves control texts to and from dialog members, in the direction the exchange was created for.
 */
#include "framework/data_exchange.h"

#include "framework/wnd.h"

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    return win::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Already bound: later exchanges leave the control as it is.
    if (rControl.m_hWnd != nullptr)
        return;
    if (HWND hWndCtrl = pDX->PrepareCtrl(nIDC))
        rControl.SubclassWindow(hWndCtrl);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    // A missing item is skipped, leaving value unchanged.
    if (hWndCtrl == nullptr)
        return;
    CWnd* control = CWnd::FromHandle(hWndCtrl);
    if (pDX->m_bSaveAndValidate) {
        control->GetWindowText(value);
    } else {
        control->SetWindowText(value);
    }
}
