#include "ui/path_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel32/name_escape.h"
#include "platform/machine/machine.h"
#include "ui/scan_command.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// The runs' counts added up; the verdict and exit status of the worst run.
void Add(ScanSummary& total, const ScanSummary& run)
{
    total.nExamined += run.nExamined;
    total.nInfected += run.nInfected;
    total.nDeleted += run.nDeleted;
    total.nDeferred += run.nDeferred;
    total.nNotDeleted += run.nNotDeleted;
    total.nNotExamined += run.nNotExamined;
    total.nMoved += run.nMoved;
    total.nExcluded += run.nExcluded;
    total.seconds += run.seconds;
    bool bStopped = run.exitStatus > 2;
    if (bStopped || (total.exitStatus <= 2 && run.exitStatus >= total.exitStatus)) {
        total.exitStatus = run.exitStatus;
        total.verdict = run.verdict;
    }
}

ScanSummary ScanOne(const fs::path& path, const struct stat& info, bool bReportOnly, CScanReport& report,
                    CTerminalLines& lines, CInterruptWatch& interrupts, const ScanExtras& extras)
{
    fs::path absolute = fs::absolute(path);
    CScanCommand command(report, lines, interrupts, extras);
    if (S_ISDIR(info.st_mode)) {
        machine::UseRoot(absolute, machine::MachineKind::Folder);
        return command.Run(bReportOnly, CScan::TARGET_FOLDER);
    }
    machine::UseRoot(absolute.parent_path(), machine::MachineKind::Folder);
    CString strFile = ("C:\\" + paths::WindowsNameFromLinux(absolute.filename().string())).c_str();
    return command.Run(bReportOnly, CScan::TARGET_FILE, strFile);
}

}  // namespace

ScanSummary ScanPaths(const std::vector<fs::path>& paths, bool bReportOnly, CScanReport& report, CTerminalLines& lines,
                      CInterruptWatch& interrupts, const ScanExtras& extras)
{
    ScanSummary total;
    total.registry = "not present";
    total.verdict = "No virus found in the files scanned.";
    bool bMissing = false;
    for (const fs::path& path : paths) {
        total.paths.push_back(path.string());
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            lines.WriteErr("orvane: '" + path.string() + "': " + std::strerror(errno) + "\n");
            bMissing = true;
            continue;
        }
        Add(total, ScanOne(path, info, bReportOnly, report, lines, interrupts, extras));
        if (total.exitStatus > 2)
            break;
    }
    if (bMissing && total.exitStatus <= 2) {
        total.exitStatus = 2;
        total.verdict += "\n\nSome of the files and folders named are not there.";
    }
    return total;
}
