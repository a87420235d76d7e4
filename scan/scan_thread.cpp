#include "platform/kernel32/fileapi.h"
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
    m_pScanThread = AfxBeginThread(ScanThreadProc, this, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
    if (m_pScanThread == nullptr)
        m_btnScan.EnableWindow(TRUE);
}

// The scan worker: sweeps every fixed drive, repairs the registry and
// reports the verdict. After the user has chosen to exit it stops at the
// next check point and reports nothing more. It changes the dialog only
// through the report operations, which carry each change to the dialog's
// thread; it touches no window itself.
UINT ScanThreadProc(LPVOID pParam)
{
    CScannerDlg* pDlg = static_cast<CScannerDlg*>(pParam);

    pDlg->m_nRow = 0;
    pDlg->m_nInfected = 0;
    pDlg->m_nExamined = 0;
    pDlg->m_nDeleted = 0;
    pDlg->m_nDeferred = 0;
    pDlg->m_nNotDeleted = 0;
    pDlg->m_nNotExamined = 0;
    pDlg->m_lRegistryResult = ERROR_SUCCESS;
    pDlg->m_bRegistryBegun = FALSE;
    pDlg->m_infectedFiles.clear();
    g_pScanDlg = pDlg;
    pDlg->SetStatusText("Scan files");
    pDlg->EnableScanButton(FALSE);

    DWORD dwDrives = GetLogicalDrives();
    char szDriveRoot[3] = "A:";
    for (int i = 0; i < 32; i++) {
        if ((dwDrives & (1u << i)) == 0)
            continue;
        szDriveRoot[0] = static_cast<char>('A' + i);
        if (GetDriveTypeA(szDriveRoot) == DRIVE_FIXED) {
            pDlg->ScanFolder(szDriveRoot);
            if (pDlg->m_bCancel)
                break;
        }
    }
    if (pDlg->m_bCancel)
        return 1;

    pDlg->m_bRegistryBegun = TRUE;
    pDlg->SetStatusText("Scan registry");
    pDlg->RepairRegistry();
    pDlg->EnableScanButton(TRUE);

    g_pScanDlg->SetStatusText("System scan complete");
    UINT nIcon = pDlg->AllDone() ? MB_ICONINFORMATION : MB_ICONEXCLAMATION;
    g_pScanDlg->ShowMessage(pDlg->VerdictText(), "Information", nIcon | MB_OK);
    return 1;
}
