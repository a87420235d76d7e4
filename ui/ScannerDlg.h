// The main dialog: the whole user interface of a scan, and the home of the
// scan state that the worker and the file check share.
#pragma once

#include <atomic>

#include "controls/hyper_link.h"
#include "engine/file_head.h"
#include "framework/framework.h"

class CScannerDlg : public CDialog {
public:
    explicit CScannerDlg(CWnd* pParent = nullptr);
    virtual ~CScannerDlg();

    // Scan and repair, run by the worker thread.
    void ScanFolder(LPCSTR lpszFolder);
    void CheckFile(LPCSTR lpszPath);
    void RemoveFile(CString strPath);
    int WriteWininitEntry(CString strHeader, CString strExisting, CString strNew);
    void RepairRegistry();

    // Report operations: the only way the scan changes the dialog.
    void SetStatusText(LPCSTR lpszText);
    void EnableScanButton(BOOL bEnable);
    void InsertResultRow(int nRow, LPCSTR lpszFile, LPCSTR lpszStatus);
    int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);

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

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

private:
    // The running or last scan worker, waited for before the dialog goes.
    CWinThread* m_pScanThread = nullptr;
};

// The dialog that a scan reports to; set by the worker when a scan starts.
extern CScannerDlg* g_pScanDlg;

UINT ScanThreadProc(LPVOID pParam);
