// The main dialog: the whole user interface of a scan. It holds the scan,
// starts its worker, and hears what the scan tells, which it turns into its
// rows, its status line, its Scan button and its final box.
#pragma once

#include "controls/hyper_link.h"
#include "engine/file_head.h"
#include "framework/framework.h"
#include "scan/scan.h"

class CScannerDlg : public CDialog, private CScanObserver {
public:
    // Construction and teardown (ui/scanner_dlg.cpp).
    explicit CScannerDlg(CWnd* pParent = nullptr);
    virtual ~CScannerDlg();

    // Report operations: the only way a scan changes the dialog. The worker
    // calls them from its own thread (ui/scanner_dlg.cpp).
    void SetStatusText(LPCSTR lpszText);
    void EnableScanButton(BOOL bEnable);
    void InsertResultRow(int nRow, LPCSTR lpszFile, LPCSTR lpszStatus);
    virtual int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);

    // Waits until the running scan's worker, if any, has returned
    // (ui/scanner_dlg.cpp).
    void WaitForScanToEnd();

    // The scan, which tells the dialog what it does (ui/scan_events.cpp).
    CScan m_scan;
    // Where the next results-list row goes; set to 0 when a scan starts.
    int m_nRow;

    // The dialog's controls, set up in ui/scanner_dlg.cpp.
    CHyperLink m_wndLink;
    CStatic m_ctlStatus;
    CButton m_btnExit;
    CButton m_btnScan;
    CListCtrl m_lstResults;
    CString m_strCurrentFile;
    HICON m_hIcon;

    // A results row whose path is cut short shows the whole path in a
    // tooltip of the dialog's own while the pointer rests on it; the
    // dialog's layout stays as it is (ui/result_tip.cpp).
    virtual BOOL PreTranslateMessage(win::MSG* pMsg);
    CToolTipCtrl m_wndResultTip;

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
    // What the scan tells, on the worker's thread (ui/scan_events.cpp).
    void OnScanStarted() override;
    void OnExamining(LPCSTR lpszPath) override;
    void OnFound(LPCSTR lpszPath, const win::paths::Entry& examined, LPCSTR lpszDetection) override;
    void OnRemoved(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason) override;
    void OnRegistryBegun() override;
    void OnScanFinished(const ScanResult& result) override;

    // Makes the path cell under the pointer the tooltip's tool when its
    // text is cut short, and no cell otherwise.
    void UpdateResultTip(CPoint point);
    int m_nTipRow = -1;  // the row whose cell is the tool, -1 for none
    CRect m_rcTip;       // where that cell lay

    // The running or last scan worker, waited for before the dialog goes.
    CWinThread* m_pScanThread = nullptr;
};

// The dialog that a scan reports to, and the worker that sets it when a scan
// starts (ui/scan_start.cpp).
extern CScannerDlg* g_pScanDlg;

UINT ScanThreadProc(LPVOID pParam);
