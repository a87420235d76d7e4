#include "ui/scan_command_dlg.h"

#include <cstdio>
#include <utility>

#include "platform/kernel32/paths.h"
#include "platform/machine/machine.h"

using namespace win;

namespace {

constexpr UINT WM_SCAN_DONE = WM_APP + 1;
constexpr UINT WM_SCAN_INTERRUPT = WM_APP + 2;
constexpr UINT_PTR TIMER_PROGRESS = 1;
constexpr UINT PROGRESS_INTERVAL_MS = 200;

// The file's Linux path from the root of its drive as it was opened; for
// showing only.
std::string LinuxPathOf(LPCSTR lpszPath)
{
    std::optional<std::filesystem::path> path = paths::LinuxPathOf(lpszPath);
    if (!path)
        return std::string();
    std::filesystem::path driveLink = paths::DriveLink(lpszPath[0]);
    std::optional<std::filesystem::path> driveRoot = paths::DriveRootPath(lpszPath[0]);
    if (!driveRoot)
        return path->string();
    return (*driveRoot / path->lexically_relative(driveLink)).lexically_normal().string();
}

// The folder part of a path shown on the status line.
std::string FolderOf(const std::string& path)
{
    std::size_t separator = path.rfind('\\');
    return separator == std::string::npos ? path : path.substr(0, separator);
}

}  // namespace

BEGIN_MESSAGE_MAP(CScanCommandDlg, CScannerDlg)
    ON_WM_TIMER()
    ON_MESSAGE(WM_SCAN_DONE, OnScanDone)
    ON_MESSAGE(WM_SCAN_INTERRUPT, OnInterrupt)
END_MESSAGE_MAP()

CScanCommandDlg::CScanCommandDlg(CScanReport& report, bool bShowProgress, CInterruptWatch& interrupts)
    : m_report(report), m_interrupts(interrupts), m_bShowProgress(bShowProgress)
{}

// Presses Scan as soon as the dialog is up; without an engine there is no
// scan. An interrupt that came before stops it at once.
BOOL CScanCommandDlg::OnInitDialog()
{
    BOOL bFocus = CScannerDlg::OnInitDialog();
    m_started = std::chrono::steady_clock::now();
    if (m_bShowProgress)
        SetTimer(TIMER_PROGRESS, PROGRESS_INTERVAL_MS, nullptr);
    if (g_pEngine == nullptr) {
        m_bEngineMissing = true;
        EndDialog(IDABORT);
        return bFocus;
    }
    OnOK();
    m_interrupts.PostTo(m_hWnd, WM_SCAN_INTERRUPT);
    return bFocus;
}

void CScanCommandDlg::OnTimer(UINT_PTR)
{
    ShowProgress(false);
}

// Stops the scan as a confirmed exit does: the sweep stops after the file in
// hand, and a registry repair that has begun runs to its end.
LRESULT CScanCommandDlg::OnInterrupt(WPARAM wParam, LPARAM)
{
    if (m_nInterruptSignal == 0)
        m_nInterruptSignal = static_cast<int>(wParam);
    m_bCancel = 1;
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CScanCommandDlg::OnScanDone(WPARAM, LPARAM)
{
    EndDialog(IDOK);
    return 0;
}

void CScanCommandDlg::ShowProgress(bool bFinal)
{
    if (!m_bShowProgress)
        return;
    if (bFinal) {
        std::fputs("\r\033[K", stderr);
        return;
    }
    CString strStatus;
    m_ctlStatus.GetWindowText(strStatus);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    int nFiles = m_nExamined.load(std::memory_order_relaxed);
    std::fprintf(stderr, "\r\033[K%d files, %.0f files/s, %s", nFiles, seconds > 0 ? nFiles / seconds : 0.0,
                 FolderOf(std::string(strStatus)).c_str());
    std::fflush(stderr);
}

// A detection row comes first; the removal is told before its own row.
void CScanCommandDlg::InsertResultRow(int nRow, LPCSTR lpszFile, LPCSTR lpszStatus)
{
    CScannerDlg::InsertResultRow(nRow, lpszFile, lpszStatus);
    if (std::exchange(m_bRemovalRowNext, false))
        return;
    m_strFoundLinuxPath = LinuxPathOf(lpszFile);
    m_report.Found(lpszFile, m_strFoundLinuxPath, lpszStatus);
}

void CScanCommandDlg::ReportRemoval(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason)
{
    m_bRemovalRowNext = true;
    m_report.Removed(lpszPath, m_strFoundLinuxPath, removal, lpszReason);
}

void CScanCommandDlg::ReportNotExamined(LPCSTR lpszPath, LPCSTR lpszReason)
{
    m_report.NotExamined(lpszPath, LinuxPathOf(lpszPath), lpszReason);
}

void CScanCommandDlg::ReportRegistryValue(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bPresent)
{
    m_report.RegistryValue(lpszKey, lpszValue, bPresent != FALSE);
    if (!m_strRegistryEntries.empty())
        m_strRegistryEntries += ", ";
    m_strRegistryEntries += std::string(lpszValue) + (bPresent ? " present" : " absent");
}

// The verdict ends the command's dialog; nobody is there to dismiss a box.
int CScanCommandDlg::ShowMessage(LPCSTR lpszText, LPCSTR, UINT)
{
    m_strVerdict = lpszText;
    PostMessage(WM_SCAN_DONE);
    return IDOK;
}

CScanCommandDlg::~CScanCommandDlg()
{
    m_interrupts.Stop();
}

// What became of the registry: a repair that began is told as what it did,
// even when the scan was stopped meanwhile.
void CScanCommandDlg::SummarizeRegistry(ScanSummary& summary) const
{
    if (m_bEngineMissing || (m_nInterruptSignal != 0 && !m_bRegistryBegun)) {
        summary.registry = "not reached";
    } else if (m_bReportOnly) {
        summary.registry = "not changed";
    } else if (m_lRegistryResult == ERROR_SUCCESS) {
        summary.registry = "repaired";
    } else {
        summary.registry = "not repaired";
        summary.registryReason = std::string(RegistryFailureReason(m_lRegistryResult));
    }
}

ScanSummary CScanCommandDlg::Summarize()
{
    m_interrupts.Stop();
    WaitForScanToEnd();
    ShowProgress(true);
    ScanSummary summary;
    summary.machine = machine::Root().string();
    summary.nExamined = m_nExamined;
    summary.nInfected = m_nInfected;
    summary.nDeleted = m_nDeleted;
    summary.nDeferred = m_nDeferred;
    summary.nNotDeleted = m_nNotDeleted;
    summary.nNotExamined = m_nNotExamined;
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    summary.registryEntries = m_strRegistryEntries;
    SummarizeRegistry(summary);
    if (m_bEngineMissing) {
        summary.verdict = "The virus signatures could not be loaded. No scan was started.";
        summary.exitStatus = 2;
        return summary;
    }
    if (m_nInterruptSignal != 0) {
        summary.verdict = "The scan was interrupted: what is above covers the files examined so far.";
        summary.exitStatus = 128 + m_nInterruptSignal;
        return summary;
    }
    summary.verdict = m_strVerdict;
    bool bFailed = m_nNotExamined != 0 || (!m_bReportOnly && !AllDone());
    summary.exitStatus = bFailed ? 2 : m_nInfected != 0 ? 1 : 0;
    return summary;
}
