#include "ui/scan_command.h"

#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/file_head.h"
#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/paths.h"
#include "platform/machine/machine.h"
#include "ui/scan_words.h"
#include "ui/terminal_text.h"

using namespace win;

namespace {

constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(200);

const char* const NO_THREAD_VERDICT =
    "The scan was stopped: no thread could be made for it. What is above covers the files examined so far.";
const char* const NO_MEMORY_VERDICT =
    "The scan was stopped: there was not enough memory. What is above covers the files examined so far.";

// The Linux path of the entry's open folder as the kernel names it, and its
// name there: shown in the rows and recorded in the quarantine's manifest,
// where a restore walks it again one name at a time, following no link.
std::string ShownLinuxPathOf(const paths::Entry& entry)
{
    std::optional<std::filesystem::path> folder = paths::LinuxPathOfOpenDirectory(*entry.directory);
    return folder ? (*folder / entry.linuxName).string() : std::string();
}

// The file's Linux path from the root of its drive as it was opened, for
// the rows; the scan never acts on it.
std::string ShownLinuxPath(LPCSTR lpszPath)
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

// A path below the folder scanned as its Linux path, made from the names as
// listed: the folder's own path, then each name of "C:\\a\\b" after it.
std::string LinuxPathBelow(const std::string& folder, std::string_view windowsPath)
{
    std::string path = folder;
    std::string_view rest = windowsPath.size() > 2 ? windowsPath.substr(3) : std::string_view();
    while (!rest.empty()) {
        std::size_t end = rest.find('\\');
        std::string_view name = rest.substr(0, end);
        if (path.empty() || path.back() != '/')
            path += '/';
        path += paths::LinuxNameFromWindows(name).value_or(std::string(name));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return path;
}

// The folder part of a path shown on the progress line.
std::string FolderOf(const std::string& path)
{
    std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(0, separator);
}

// The progress line within nColumns: the counts, then as much of the folder's
// end as fits.
std::string ProgressText(int nFiles, double seconds, const std::string& folder, int nColumns)
{
    char counts[64];
    std::snprintf(counts, sizeof counts, "%d files, %.0f files/s, ", nFiles, seconds > 0 ? nFiles / seconds : 0.0);
    const std::string_view ELLIPSIS = "...";
    int nRoom = nColumns - TerminalColumns(counts);
    if (TerminalColumns(folder) <= nRoom)
        return counts + folder;
    return counts + std::string(ELLIPSIS) + std::string(TailWithin(folder, nRoom - TerminalColumns(ELLIPSIS)));
}

}  // namespace

CScanCommand::CScanCommand(CScanReport& report, CTerminalLines& lines, CInterruptWatch& interrupts,
                           const ScanExtras& extras)
    : m_scan(*this), m_report(report), m_lines(lines), m_interrupts(interrupts), m_extras(extras)
{}

// Stops the scan as a confirmed exit does: the sweep stops after the file in
// hand, and a registry repair that has begun runs to its end.
ScanSummary CScanCommand::Run(BOOL bReportOnly, const ScanTarget& target)
{
    m_started = std::chrono::steady_clock::now();
    bool bEngineMissing = CreateSignatureEngine() != 0;
    m_scan.UseTarget(target);
    if (!bEngineMissing) {
        m_scan.m_nPlatform = CScan::PlatformKind();
        m_scan.m_bReportOnly = bReportOnly;
        ApplyExtras();
        m_interrupts.Notify([this](int) { Stop(); });
        // One file takes no time worth a progress line, nor a thread for one.
        if (target.kind == ScanTarget::FILE)
            ScanToTheEnd();
        else
            RunScan();
        m_interrupts.Stop();
    }
    ReleaseSignatureEngine();
    return Summarize(bEngineMissing);
}

// The scan on a thread of its own; this one shows progress meanwhile. A
// scan with no thread to run on, or that runs out of memory, ends there and
// says so.
void CScanCommand::RunScan()
{
    std::thread worker;
    try {
        worker = std::thread([this] { ScanToTheEnd(); });
    } catch (const std::system_error&) {
        m_pszFailure = NO_THREAD_VERDICT;
        return;
    }
    bool bNoMemory = false;
    try {
        ShowProgressUntilTheEnd();
    } catch (const std::bad_alloc&) {
        Stop();
        bNoMemory = true;
    }
    worker.join();
    if (bNoMemory && !m_pszFailure)
        m_pszFailure = NO_MEMORY_VERDICT;
    m_lines.ClearProgress();
}

void CScanCommand::ShowProgressUntilTheEnd()
{
    std::unique_lock lock(m_mutex);
    while (!m_ended.wait_for(lock, PROGRESS_INTERVAL, [this] { return m_bScanEnded || m_scan.m_bCancel; })) {
        lock.unlock();
        ShowProgress();
        StopOnWriteFailure();
        lock.lock();
    }
}

void CScanCommand::ScanToTheEnd()
{
    try {
        m_scan.Run();
    } catch (const std::bad_alloc&) {
        m_pszFailure = NO_MEMORY_VERDICT;
    } catch (const std::system_error&) {
        m_pszFailure = NO_THREAD_VERDICT;
    }
    std::lock_guard lock(m_mutex);
    m_bScanEnded = true;
    m_ended.notify_all();
}

void CScanCommand::ShowProgress()
{
    std::string strStatus;
    {
        std::lock_guard lock(m_mutex);
        strStatus = m_strStatus;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    int nFiles = m_scan.m_nExamined.load(std::memory_order_relaxed);
    std::string shown = paths::ControlsEscaped(strStatus.starts_with("C:\\") ? Shown(strStatus.c_str()) : strStatus);
    m_lines.ShowProgress(ProgressText(nFiles, seconds, FolderOf(shown), m_lines.Columns() - 1));
}

// Stops the sweep after the file in hand, as a confirmed exit does.
void CScanCommand::Stop()
{
    std::lock_guard lock(m_mutex);
    m_scan.m_bCancel = 1;
    m_ended.notify_all();
}

// A report that cannot be written stops the scan before it changes more
// than it can tell.
void CScanCommand::StopOnWriteFailure()
{
    if (m_lines.WriteError() != 0 && !m_scan.m_bCancel)
        Stop();
}

std::string CScanCommand::Shown(LPCSTR lpszPath) const
{
    if (m_scan.m_target.IsMachine())
        return lpszPath;
    return LinuxPathBelow(std::string(m_scan.m_target.strShown), lpszPath);
}

std::string CScanCommand::LinuxPath(LPCSTR lpszPath) const
{
    return m_scan.m_target.IsMachine() ? ShownLinuxPath(lpszPath) : Shown(lpszPath);
}

void CScanCommand::SetStatus(LPCSTR lpszText)
{
    std::lock_guard lock(m_mutex);
    m_strStatus = lpszText;
}

void CScanCommand::OnScanStarted()
{
    SetStatus(SCAN_FILES_TEXT);
}

void CScanCommand::OnExamining(LPCSTR lpszPath)
{
    SetStatus(lpszPath);
}

void CScanCommand::OnFound(LPCSTR lpszPath, const win::paths::Entry& examined, LPCSTR lpszDetection)
{
    m_strFoundLinuxPath = m_scan.m_target.IsMachine() ? ShownLinuxPathOf(examined) : Shown(lpszPath);
    m_report.Found(Shown(lpszPath), m_strFoundLinuxPath, lpszDetection);
    StopOnWriteFailure();
}

void CScanCommand::OnRemoved(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason)
{
    if (removal == REMOVAL_MOVED)
        m_report.Moved(Shown(lpszPath), m_strFoundLinuxPath, m_strMovedTo, m_strMovedName);
    else
        m_report.Removed(Shown(lpszPath), m_strFoundLinuxPath, removal, lpszReason);
    StopOnWriteFailure();
}

void CScanCommand::OnNotExamined(LPCSTR lpszPath, LPCSTR lpszReason)
{
    m_report.NotExamined(Shown(lpszPath), LinuxPath(lpszPath), lpszReason);
    StopOnWriteFailure();
}

void CScanCommand::OnRegistryBegun()
{
    SetStatus(SCAN_REGISTRY_TEXT);
}

void CScanCommand::OnRegistryValue(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bPresent)
{
    m_report.RegistryValue(lpszKey, lpszValue, bPresent != FALSE);
    StopOnWriteFailure();
    if (!m_strRegistryEntries.empty())
        m_strRegistryEntries += ", ";
    m_strRegistryEntries += std::string(lpszValue) + (bPresent ? " present" : " absent");
}

void CScanCommand::OnRegistryOutcome(const RegistryOutcome& outcome)
{
    m_registry = outcome;
}

void CScanCommand::OnScanFinished(const ScanResult& result)
{
    SetStatus(SCAN_COMPLETE_TEXT);
    m_strVerdict = VerdictText(result, m_scan.m_target);
}

// What became of the registry: a repair that began is told as what it did,
// even when the scan was stopped meanwhile.
void CScanCommand::SummarizeRegistry(ScanSummary& summary) const
{
    summary.bReportOnly = m_scan.m_bReportOnly != FALSE;
    if (m_registry)
        summary.startPage = m_registry->startPage;
    if (!m_scan.m_target.IsMachine()) {
        summary.registry = "not present";
    } else if (!m_registry) {
        summary.registry = "not reached";
    } else if (m_registry->lResult != ERROR_SUCCESS) {
        summary.registry = m_scan.m_bReportOnly ? "could not be read" : "could not be repaired";
        summary.registryReason = std::string(m_registry->strReason);
    } else if (m_scan.m_bReportOnly) {
        summary.registry = "not changed";
    } else if (m_registry->state == REGISTRY_REPAIRED) {
        summary.registry = "repaired";
    } else {
        summary.registry = m_registry->state == REGISTRY_NOTHING_TO_REPAIR ? "nothing to repair" : "not present";
    }
}

ScanSummary CScanCommand::Summarize(bool bEngineMissing) const
{
    ScanResult result = m_scan.Result();
    ScanSummary summary;
    static_cast<ScanCounts&>(summary) = result;
    summary.machine = m_scan.m_target.pMachine->Path().string();
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    summary.registryEntries = m_strRegistryEntries;
    SummarizeRegistry(summary);
    if (bEngineMissing) {
        summary.verdict = "The virus signatures could not be loaded. No scan was started.";
        summary.exitStatus = 2;
        return summary;
    }
    if (m_pszFailure) {
        summary.verdict = m_pszFailure;
        summary.exitStatus = 2;
        return summary;
    }
    if (m_lines.WriteError() != 0) {
        summary.verdict = "The scan was stopped: its report could not be written.";
        summary.exitStatus = 2;
        return summary;
    }
    if (int nSignal = m_interrupts.FirstSignal(); nSignal != 0) {
        summary.verdict = INTERRUPTED_VERDICT;
        summary.exitStatus = 128 + nSignal;
        return summary;
    }
    summary.verdict = m_strVerdict;
    summary.exitStatus = ExitStatus(result, m_scan.m_target);
    summary.bRanToEnd = true;
    return summary;
}
