#include "ui/path_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/protected_open.h"
#include "platform/machine/machine.h"
#include "ui/nameless_path.h"
#include "ui/scan_command.h"
#include "ui/scan_words.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// The verdict and exit status of the runs' summed counts: one verdict for
// every file and folder named, whatever each of them came to.
void Conclude(ScanSummary& total, bool bReportOnly)
{
    ScanResult result;
    static_cast<ScanCounts&>(result) = total;
    result.bReportOnly = bReportOnly ? TRUE : FALSE;
    ScanTarget files;
    files.kind = ScanTarget::FOLDER;
    total.verdict = VerdictText(result, files);
    total.exitStatus = ExitStatus(result, files);
}

// Why a path named could not be opened.
std::string OpenError(const fs::path& path, int error)
{
    if (error == EPERM)
        return "a symbolic link on the way belongs to another user and lies in a folder that others can write: "
               "not followed";
    if (error == ENOENT)
        return WhyNameless(path.string()).value_or(std::strerror(error));
    return std::strerror(error);
}

// Scans what the path named and opened names: a folder swept whole, or one
// file (or what stands at its name, which is examined where it leads or
// reported) as the only file of its folder. The scan works through the
// descriptors opened, never through the path again.
ScanSummary ScanOne(const fs::path& path, paths::OpenedPath& opened, bool bReportOnly, CScanReport& report,
                    CTerminalLines& lines, CInterruptWatch& interrupts, const ScanExtras& extras)
{
    ScanExtras extrasOfPath = extras;
    extrasOfPath.namedPath = path.string();
    CScanCommand command(report, lines, interrupts, extrasOfPath);
    ScanTarget target;
    struct stat info {};
    if (::fstat(opened.object.Get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        target.pMachine = machine::Machine::OpenFolder(opened.object.Get());
        target.kind = ScanTarget::FOLDER;
    } else {
        target.pMachine = machine::Machine::OpenFolder(opened.parent.Get());
        target.kind = ScanTarget::FILE;
        target.strFile = ("C:\\" + paths::WindowsNameFromLinux(opened.name)).c_str();
    }
    target.strShown = target.pMachine->Path().c_str();
    return command.Run(bReportOnly, target);
}

}  // namespace

ScanSummary ScanPaths(const std::vector<fs::path>& paths, bool bReportOnly, CScanReport& report, CTerminalLines& lines,
                      CInterruptWatch& interrupts, const ScanExtras& extras)
{
    ScanSummary total;
    total.registry = "not present";
    bool bMissing = false;
    bool bScanned = false;
    for (const fs::path& path : paths) {
        total.paths.push_back(path.string());
        paths::OpenedPath opened = paths::OpenPathOnce(path.string());
        if (opened.error != 0) {
            lines.WriteErr("orvane: '" + paths::ControlsEscaped(path.string()) + "': " + OpenError(path, opened.error) +
                           "\n");
            bMissing = true;
            continue;
        }
        ScanSummary run = ScanOne(path, opened, bReportOnly, report, lines, interrupts, extras);
        static_cast<ScanCounts&>(total) += run;
        total.seconds += run.seconds;
        bScanned = true;
        // A run stopped, or one that could not begin, ends the scan in its own words.
        if (!run.bRanToEnd) {
            total.verdict = run.verdict;
            total.exitStatus = run.exitStatus;
            return total;
        }
    }
    if (!bScanned) {
        total.verdict = "Nothing was scanned: the files and folders named could not be opened.";
        total.exitStatus = 2;
        return total;
    }
    Conclude(total, bReportOnly);
    total.bRanToEnd = true;
    if (bMissing) {
        total.exitStatus = 2;
        total.verdict += "\n\nSome of the files and folders named could not be opened.";
    }
    return total;
}
