#include "ui/scanner_app.h"

#include "ui/scanner_dlg.h"

BEGIN_MESSAGE_MAP(CScannerApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CScannerApp::CScannerApp() : CWinApp(nullptr) {}

CScannerApp theApp;

// Runs the main dialog; returning FALSE ends the program when it closes. A
// machine that is not there is named, and nothing is scanned.
BOOL CScannerApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControlsStatic();

    if (CString strProblem = CScan::MachineProblem(); !strProblem.IsEmpty()) {
        AfxMessageBox("The Windows machine cannot be scanned: " + strProblem + ".",
                      win::MB_ICONEXCLAMATION | win::MB_OK);
        return FALSE;
    }

    CScannerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
