// The main dialog: the whole user interface of a scan. It is the scan's
// observer and holds the scan itself, whose worker it starts.
#pragma once

#include "controls/hyper_link.h"
#include "engine/file_head.h"
#include "framework/framework.h"
#include "scan/scan.h"

class CScannerDlg : public CDialog, public CScanObserver, public CScan {
public:
    // Construction and teardown (ui/scanner_dlg.cpp).
    explicit CScannerDlg(CWnd* pParent = nullptr);
    virtual ~CScannerDlg();

    // Report operations: the only way the scan changes the dialog. The worker
    // calls them from its own thread (ui/scanner_dlg.cpp).
    void SetStatusText(LPCSTR lpszText) override;
    void EnableScanButton(BOOL bEnable) override;
    void InsertResultRow(int nRow, LPCSTR lpszFile, LPCSTR lpszStatus) override;
    virtual int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);
    // The verdict in a message box owned by the dialog.
    void ReportVerdict(LPCSTR lpszText, BOOL bAllDone) override;

    // Waits until the running scan's worker, if any, has returned
    // (ui/scanner_dlg.cpp).
    void WaitForScanToEnd();

    // The dialog's controls, set up in ui/scanner_dlg.cpp; the scan state
    // is the scan's own (scan/scan.h).
    CHyperLink m_wndLink;
    CStatic m_ctlStatus;
    CButton m_btnExit;
    CButton m_btnScan;
    CListCtrl m_lstResults;
    CString m_strCurrentFile;
    HICON m_hIcon;

protected:
    // The Scan button starts the worker (ui/scan_start.cpp).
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
// starts (ui/scan_start.cpp).
extern CScannerDlg* g_pScanDlg;

UINT ScanThreadProc(LPVOID pParam);
