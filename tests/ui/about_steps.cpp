/*
 * Runs the stepped dialog as the application's main window and starts its steps once the dialog is
 * initialized.
 */
#include "tests/ui/about_steps.h"

#include "tests/support/dialog_harness.h"
#include "tests/support/input.h"

using namespace win;

namespace {

CWinApp theApp("Orvane");

}  // namespace

void CSteppedScannerDlg::Run()
{
    PrepareHeadlessProgram();
    theApp.m_pMainWnd = this;
    DoModal();
    theApp.m_pMainWnd = nullptr;
}

BOOL CSteppedScannerDlg::OnInitDialog()
{
    const BOOL result = CScannerDlg::OnInitDialog();
    // Base initialization runs first so the controls exist before any step touches them; after the
    // last step the dialog ends with IDCANCEL.
    RunSteps(m_hWnd, [this] { EndDialog(IDCANCEL); });
    return result;
}
