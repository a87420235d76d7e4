// The main dialog: the whole user interface of a scan, and the home of the
// scan state that the worker and the file check share.
#pragma once

#include <atomic>
#include <cstdio>
#include <set>
#include <utility>

#include "controls/hyper_link.h"
#include "engine/file_head.h"
#include "framework/framework.h"

class CScannerDlg : public CDialog {
public:
    // Construction and teardown (ui/scanner_dlg.cpp).
    explicit CScannerDlg(CWnd* pParent = nullptr);
    virtual ~CScannerDlg();

    // How an infected file was removed.
    enum Removal { REMOVAL_DELETED, REMOVAL_DEFERRED, REMOVAL_NOT_DELETED };

    // Scan and repair, run by the worker thread (scan/).
    void ScanFolder(LPCSTR lpszFolder);
    void CheckFile(LPCSTR lpszPath);
    Removal RemoveFile(CString strPath);
    int WriteWininitEntry(CString strHeader, CString strExisting, CString strNew);
    bool IsNewInfectedFile(FILE* pFile);
    void RepairRegistry();

    // The scan's outcome beyond the rows (scan/scan_outcome.cpp).
    void NoteNotExamined(LPCSTR lpszPath, LPCSTR lpszReason);
    void NoteRemoval(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason);
    void NoteRegistryResult(LONG lResult);
    BOOL AllDone() const;
    CString VerdictText() const;
    // Why the registry could not be repaired, as a clause: "not enough memory".
    static CString RegistryFailureReason(LONG lResult);

    // Report operations: the only way the scan changes the dialog. The worker
    // calls them from its own thread (ui/scanner_dlg.cpp).
    virtual void SetStatusText(LPCSTR lpszText);
    virtual void EnableScanButton(BOOL bEnable);
    virtual void InsertResultRow(int nRow, LPCSTR lpszFile, LPCSTR lpszStatus);
    virtual int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);
    // What the scan did or could not do beyond the rows, for a caller that
    // writes it out; the dialog shows it in the final box only.
    // lpszReason is empty unless the file was left for a reason of its own.
    virtual void ReportRemoval(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason);
    virtual void ReportNotExamined(LPCSTR lpszPath, LPCSTR lpszReason);
    virtual void ReportRegistryValue(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bPresent);

    // Waits until the running scan's worker, if any, has returned
    // (ui/scanner_dlg.cpp).
    void WaitForScanToEnd();

    // The dialog's controls and the scan state, set up in ui/scanner_dlg.cpp.

    int m_nInfected;
    short m_nPlatform;
    int m_nRow;
    CHyperLink m_wndLink;
    CStatic m_ctlStatus;
    CButton m_btnExit;
    CButton m_btnScan;
    CListCtrl m_lstResults;
    CString m_strCurrentFile;
    std::atomic<BOOL> m_bCancel;
    HICON m_hIcon;

    // What the current scan examined and could not do; set to 0 when a scan
    // starts, read by the final verdict. Progress reads m_nExamined while
    // the scan runs.
    std::atomic<int> m_nExamined{0};
    int m_nDeleted = 0;
    int m_nDeferred = 0;
    int m_nNotDeleted = 0;
    int m_nNotExamined = 0;
    LONG m_lRegistryResult = 0;
    // Set by the worker just before the registry repair begins; once begun
    // the repair runs to its end, even when the scan is stopped meanwhile.
    std::atomic<BOOL> m_bRegistryBegun{FALSE};
    // The files counted as infected, by volume and file number.
    std::set<std::pair<unsigned long long, unsigned long long>> m_infectedFiles;
    // Why RemoveFile left the file where it was, when it had a reason of its own.
    CString m_strRemovalReason;
    // Examine and report only: nothing is deleted, deferred or repaired.
    BOOL m_bReportOnly = FALSE;

protected:
    // The Scan button starts the worker (scan/scan_thread.cpp).
    virtual void OnOK();

    // Data exchange and message handlers (ui/scanner_dlg.cpp).
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    virtual void OnCancel();
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

private:
    // The running or last scan worker, waited for before the dialog goes.
    CWinThread* m_pScanThread = nullptr;
};

// The dialog that a scan reports to, and the worker that sets it when a scan
// starts (scan/scan_thread.cpp).
extern CScannerDlg* g_pScanDlg;

UINT ScanThreadProc(LPVOID pParam);
