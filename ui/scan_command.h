// `orvane scan`: the scan core run from the terminal, with no window. It
// writes out every row and what could not be done as the scan goes, shows
// progress, and ends when the verdict comes, on an interrupt, or when the
// report cannot be written.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "scan/scan.h"
#include "ui/drive_paths.h"
#include "ui/interrupt_watch.h"
#include "ui/scan_extras.h"
#include "ui/scan_report.h"
#include "ui/terminal_lines.h"

class CScanCommand : public CScanObserver, private CMoveInstead {
public:
    // Writes through report, and the progress line through lines. Ends on the
    // signals that `interrupts` watches, as a confirmed exit does, and in the
    // same way once a write of lines fails.
    CScanCommand(CScanReport& report, CTerminalLines& lines, CInterruptWatch& interrupts,
                 const ScanExtras& extras = {});

    // Scans the target to the end or until an interrupt; the outcome. Runs
    // again for the next target.
    ScanSummary Run(BOOL bReportOnly, const ScanTarget& target);
    // The PATH that named each file of the next run of named files.
    void NameFiles(std::unordered_map<std::string, std::string> namedFiles)
    {
        m_extras.namedFiles = std::move(namedFiles);
    }

private:
    // What the scan tells, on its own thread.
    void OnScanStarted() override;
    void OnExamining(LPCSTR lpszPath) override;
    void OnFound(LPCSTR lpszPath, const win::paths::Entry& examined, LPCSTR lpszDetection) override;
    void OnRemoved(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason) override;
    void OnNotExamined(LPCSTR lpszPath, LPCSTR lpszReason) override;
    void OnExcluded(LPCSTR lpszPath, BOOL bFolder) override;
    void OnRegistryBegun() override;
    void OnRegistryValue(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bPresent) override;
    void OnRegistryOutcome(const RegistryOutcome& outcome) override;
    void OnScanFinished(const ScanResult& result) override;

    MoveResult MoveAway(const win::paths::Entry& entry, LPCSTR lpszPath, LPCSTR lpszDetection) override;
    // Hands the scan what the extras ask of it (ui/scan_extras.cpp).
    void ApplyExtras();
    std::string PathUnderTarget(const std::string& strPath) const;
    void RunScan();
    // The scan's thread: the scan, then its end told.
    void ScanToTheEnd();
    // A path as the report shows it: a machine's Windows path, or the Linux
    // path of a file of a folder scanned.
    std::string Shown(LPCSTR lpszPath) const;
    // The same path as a Linux path, for the JSON.
    std::string LinuxPath(LPCSTR lpszPath) const;
    // The step or the file that the progress line shows.
    void SetStatus(LPCSTR lpszText);
    void ShowProgress();
    // Shows progress until the scan ends or is stopped.
    void ShowProgressUntilTheEnd();
    void Stop();
    void StopOnWriteFailure();
    ScanSummary Summarize(bool bEngineMissing) const;
    void SummarizeRegistry(ScanSummary& summary) const;

    CScan m_scan;
    CScanReport& m_report;
    CTerminalLines& m_lines;
    CInterruptWatch& m_interrupts;
    std::chrono::steady_clock::time_point m_started;

    std::mutex m_mutex;  // guards what the progress line reads, and the end
    std::condition_variable m_ended;
    bool m_bScanEnded = false;
    std::string m_strStatus;

    // Touched by the scan's thread alone while it runs.
    std::string m_strVerdict;
    std::string m_strFoundLinuxPath;
    std::string m_strRegistryEntries;
    std::string m_strMovedTo;    // the file moved to the quarantine, and
    std::string m_strMovedName;  // its entry there
    // Why the scan could not run to its end, when a thread or memory ran out;
    // a verdict, static, as no memory may be left to make one.
    const char* m_pszFailure = nullptr;
    // What came of the registry, once the scan reached it.
    std::optional<RegistryOutcome> m_registry;

    ScanExtras m_extras;
    CDrivePaths m_drivePaths;
};
