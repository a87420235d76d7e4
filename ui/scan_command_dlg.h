// The main dialog run without a display for `orvane scan`: it presses Scan
// itself, writes out every row and what could not be done as the scan goes,
// shows progress, and ends when the verdict comes or on an interrupt.
#pragma once

#include <chrono>
#include <string>

#include "ui/interrupt_watch.h"
#include "ui/scan_report.h"
#include "ui/scanner_dlg.h"

class CScanCommandDlg : public CScannerDlg {
public:
    // Ends on the signals that `interrupts` watches, as a confirmed exit does.
    CScanCommandDlg(CScanReport& report, bool bShowProgress, CInterruptWatch& interrupts);
    ~CScanCommandDlg() override;

    // After DoModal: the scan's outcome, once its worker has ended.
    ScanSummary Summarize();

    void InsertResultRow(int nRow, LPCSTR lpszFile, LPCSTR lpszStatus) override;
    int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override;
    void ReportRemoval(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason) override;
    void ReportNotExamined(LPCSTR lpszPath, LPCSTR lpszReason) override;
    void ReportRegistryValue(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bPresent) override;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent);
    LRESULT OnScanDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnInterrupt(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ShowProgress(bool bFinal);
    void SummarizeRegistry(ScanSummary& summary) const;

    CScanReport& m_report;
    CInterruptWatch& m_interrupts;
    bool m_bShowProgress;
    std::chrono::steady_clock::time_point m_started;
    std::string m_strVerdict;  // set by the worker before it posts the end
    std::string m_strFoundLinuxPath;
    bool m_bRemovalRowNext = false;
    std::string m_strRegistryEntries;
    int m_nInterruptSignal = 0;  // the signal that ended the dialog, 0 when none did
    bool m_bEngineMissing = false;
};
