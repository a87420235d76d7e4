#include "ui/path_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/protected_open.h"
#include "platform/machine/machine.h"
#include "ui/scan_command.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// The runs' counts added up; the verdict and exit status of the worst run.
void Add(ScanSummary& total, const ScanSummary& run)
{
    static_cast<ScanCounts&>(total) += run;
    total.seconds += run.seconds;
    bool bStopped = run.exitStatus > 2;
    if (bStopped || (total.exitStatus <= 2 && run.exitStatus >= total.exitStatus)) {
        total.exitStatus = run.exitStatus;
        total.verdict = run.verdict;
    }
}

// Why a path named could not be opened.
std::string OpenError(int error)
{
    if (error == EPERM)
        return "a symbolic link on the way belongs to another user and lies in a folder that others can write: "
               "not followed";
    return std::strerror(error);
}

// Scans what the path opened names: a folder swept whole, or one file (or
// what stands at its name, which is examined where it leads or reported)
// as the only file of its folder. The scan works through the descriptors
// opened, never through the path again.
ScanSummary ScanOne(paths::OpenedPath& opened, bool bReportOnly, CScanReport& report, CTerminalLines& lines,
                    CInterruptWatch& interrupts, const ScanExtras& extras)
{
    CScanCommand command(report, lines, interrupts, extras);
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
    total.verdict = "No virus found in the files scanned.";
    bool bMissing = false;
    bool bScanned = false;
    for (const fs::path& path : paths) {
        total.paths.push_back(path.string());
        paths::OpenedPath opened = paths::OpenPathOnce(path.string());
        if (opened.error != 0) {
            lines.WriteErr("orvane: '" + paths::ControlsEscaped(path.string()) + "': " + OpenError(opened.error) +
                           "\n");
            bMissing = true;
            continue;
        }
        Add(total, ScanOne(opened, bReportOnly, report, lines, interrupts, extras));
        bScanned = true;
        if (total.exitStatus > 2)
            break;
    }
    if (bMissing && total.exitStatus <= 2) {
        total.exitStatus = 2;
        total.verdict = bScanned ? total.verdict + "\n\nSome of the files and folders named could not be opened."
                                 : std::string("Nothing was scanned: the files and folders named could not be opened.");
    }
    return total;
}
