#include "ui/scan_words.h"
#include "ui/scanner_dlg.h"

using namespace win;

// A scan starts its rows at the top of the list, above those of earlier
// scans, and keeps Scan grey until it ends.
void CScannerDlg::OnScanStarted()
{
    m_nRow = 0;
    SetStatusText(SCAN_FILES_TEXT);
    EnableScanButton(FALSE);
}

void CScannerDlg::OnExamining(LPCSTR lpszPath)
{
    SetStatusText(lpszPath);
}

// An infected file gives two adjacent rows: its detection, then what came
// of it.
void CScannerDlg::OnFound(LPCSTR lpszPath, const win::paths::Entry&, LPCSTR lpszDetection)
{
    InsertResultRow(m_nRow, lpszPath, lpszDetection);
    m_nRow++;
}

// Why a file was left is told in the box's count only.
void CScannerDlg::OnRemoved(LPCSTR lpszPath, Removal removal, LPCSTR)
{
    InsertResultRow(m_nRow, lpszPath, RemovalRowText(removal));
    m_nRow++;
}

void CScannerDlg::OnRegistryBegun()
{
    SetStatusText(SCAN_REGISTRY_TEXT);
}

// The verdict in a message box owned by the dialog; what could not be done
// is told in the box only.
void CScannerDlg::OnScanFinished(const ScanResult& result)
{
    EnableScanButton(TRUE);
    g_pScanDlg->SetStatusText(SCAN_COMPLETE_TEXT);
    g_pScanDlg->ShowMessage(VerdictText(result, m_scan.m_target), "Information",
                            (result.AllDone() ? MB_ICONINFORMATION : MB_ICONEXCLAMATION) | MB_OK);
}
