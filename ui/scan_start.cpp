#include "ui/scanner_dlg.h"

using namespace win;

CScannerDlg* g_pScanDlg = nullptr;

// Starts the scan worker. The press disables Scan at once and is ignored
// while a worker still runs, so two scans never overlap; without an engine
// no scan starts at all.
void CScannerDlg::OnOK()
{
    if (m_pScanThread != nullptr && !m_pScanThread->HasExited())
        return;
    if (g_pEngine == nullptr) {
        MessageBox("The virus signatures could not be loaded. No scan was started.", "Information",
                   MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    m_btnScan.EnableWindow(FALSE);
    m_scan.UseTarget(MachineTarget(machine::InUse()));
    m_pScanThread = AfxBeginThread(ScanThreadProc, this, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
    if (m_pScanThread == nullptr)
        m_btnScan.EnableWindow(TRUE);
}

// The scan worker: the scan of the machine, told to the dialog. After the
// user has chosen to exit it stops at the next check point and tells nothing
// more. It changes the dialog only through the report operations, which
// carry each change to the dialog's thread; it touches no window itself.
UINT ScanThreadProc(LPVOID pParam)
{
    CScannerDlg* pDlg = static_cast<CScannerDlg*>(pParam);
    g_pScanDlg = pDlg;
    pDlg->m_scan.Run();
    return 1;
}
