// What `orvane scan` writes out: the rows of the results list, what could
// not be examined, the registry, and a summary with the verdict. As text for
// people, or as one JSON object a line for scripts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scan/scan_observer.h"
#include "ui/terminal_lines.h"

struct ScanSummary : ScanCounts {
    std::string machine;             // the machine scanned, or
    std::vector<std::string> paths;  // the files and folders named, and
    std::string fileList;            // the file list read, as it is named
    long long nListed = 0;           // and how many paths it gave
    std::string quarantine;          // the folder infected files were moved to, if any
    bool bExcluding = false;         // whether anything was to be left out
    // "repaired", "nothing to repair", "not present", "could not be repaired",
    // "not changed" (examining only) or "not reached" (interrupted)
    std::string registry;
    std::string registryReason;   // why it could not be repaired
    std::string registryEntries;  // with --report-only: which of the worm's entries are there
    StartPageOutcome startPage;   // the start page before the scan, and whether the scan set it
    bool bReportOnly = false;     // nothing was to be changed
    double seconds = 0;
    std::string verdict;
    int exitStatus = 0;
    // The scan ran to its end, so its verdict and exit status follow from its
    // counts; otherwise it was stopped, or never began, and says why.
    bool bRanToEnd = false;
};

class CScanReport {
public:
    virtual ~CScanReport() = default;

    // One row of the results list: a detection, then its removal.
    virtual void Found(const std::string& path, const std::string& linuxPath, const std::string& detection) = 0;
    // reason is empty unless the file was left for a reason of its own.
    virtual void Removed(const std::string& path, const std::string& linuxPath, Removal removal,
                         const std::string& reason) = 0;
    virtual void NotExamined(const std::string& path, const std::string& linuxPath, const std::string& reason) = 0;
    // The removal of a file moved to the quarantine, where it is now movedTo,
    // its entry `name`.
    virtual void Moved(const std::string& path, const std::string& linuxPath, const std::string& movedTo,
                       const std::string& name) = 0;
    // A file or folder left out, unopened.
    virtual void Excluded(const std::string& path, const std::string& linuxPath, bool bFolder) = 0;
    virtual void RegistryValue(const std::string& key, const std::string& value, bool present) = 0;
    virtual void Summary(const ScanSummary& summary) = 0;
};

// Rows and the summary on standard output, what was not examined on standard error.
std::unique_ptr<CScanReport> MakeTextReport(CTerminalLines& lines);
// Every event on standard output.
std::unique_ptr<CScanReport> MakeJsonReport(CTerminalLines& lines);
// The text report, both its parts, in the log that lines writes.
std::unique_ptr<CScanReport> MakeLogReport(CTerminalLines& lines);
// Both reports, each event to the first and then the second.
std::unique_ptr<CScanReport> MakeBothReports(std::unique_ptr<CScanReport> first, std::unique_ptr<CScanReport> second);
