#include "framework/dialog.h"

#include "framework/app.h"
#include "platform/user32/resources.h"

using namespace win;

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

// The given parent, else the application's main window.
HWND CDialog::ChooseOwner() const
{
    if (m_pParentWnd != nullptr)
        return m_pParentWnd->m_hWnd;
    CWinApp* app = AfxGetApp();
    if (app == nullptr || app->m_pMainWnd == nullptr || app->m_pMainWnd == this)
        return nullptr;
    return app->m_pMainWnd->m_hWnd;
}

INT_PTR CDialog::DoModal()
{
    LPCDLGTEMPLATEA dialogTemplate = FindDialogTemplate(AfxGetResourceHandle(), static_cast<int>(m_nIDTemplate));
    if (dialogTemplate == nullptr || m_hWnd != nullptr)
        return -1;

    HWND owner = ChooseOwner();
    const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disableOwner)
        ::win::EnableWindow(owner, FALSE);

    m_bContinueModal = true;
    m_nModalResult = -1;
    HWND hWnd = CreateDialogIndirectParamA(AfxGetResourceHandle(), dialogTemplate, owner, &CDialog::DialogProc,
                                           reinterpret_cast<LPARAM>(this));
    if (hWnd != nullptr && m_bContinueModal) {
        ShowWindow(SW_SHOWNORMAL);
        RunModalLoop();
    }
    if (m_hWnd != nullptr)
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The owner takes input again before this window goes, so it gets the activation back.
    if (disableOwner)
        ::win::EnableWindow(owner, TRUE);
    if (m_hWnd != nullptr)
        DestroyWindow();
    else if (hWnd != nullptr && IsWindow(hWnd))
        ::win::DestroyWindow(hWnd);
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bContinueModal = false;
    // Wakes the modal loop if this was called from within a wait for messages.
    if (m_hWnd != nullptr)
        PostMessageA(m_hWnd, WM_NULL, 0, 0);
}

INT_PTR CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG || lParam == 0)
        return FALSE;
    return reinterpret_cast<CDialog*>(lParam)->HandleInitDialog(hWnd);
}

// Binds the new dialog window and runs OnInitDialog. The dialog manager has already
// centred the window over its owner, or on the screen.
BOOL CDialog::HandleInitDialog(HWND hWnd)
{
    if (!SubclassWindow(hWnd))
        return FALSE;
    return AfxWndProc(hWnd, WM_INITDIALOG, 0, 0);
}

void CDialog::RunModalLoop()
{
    MSG msg{};
    while (m_bContinueModal && m_hWnd != nullptr) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The program is quitting: end the dialog and leave the quit for the outer loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0)
            break;
        if (!PreTranslateForDialog(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Offers a message for this dialog or one of its controls to the objects bound to the
// window it is for and to its parents, up to the dialog.
BOOL CDialog::PreTranslateForDialog(MSG* pMsg)
{
    if (pMsg->hwnd != m_hWnd && !IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::win::GetParent(hWnd)) {
        CWnd* wnd = FromHandlePermanent(hWnd);
        if (wnd != nullptr && wnd->PreTranslateMessage(pMsg))
            return TRUE;
        if (hWnd == m_hWnd)
            break;
    }
    return FALSE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_INITDIALOG)
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    *pResult = OnInitDialog();
    return TRUE;
}

// Keyboard and mouse input gets the dialog manager's handling (Enter, Escape, Tab, mnemonics).
BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    const bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                       (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
    return input && IsDialogMessageA(m_hWnd, pMsg);
}

// Commands the dialog does not take go on to the application.
BOOL CDialog::OnCmdMsg(UINT nID)
{
    if (CWnd::OnCmdMsg(nID))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}
