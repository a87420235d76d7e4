#include "ui/path_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/protected_open.h"
#include "platform/machine/machine.h"
#include "ui/scan_command.h"
#include "ui/scan_words.h"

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

// The list's next path, read until an interrupt cancels the wait.
std::optional<std::string> NextListed(CFileList& list, CInterruptWatch& interrupts)
{
    interrupts.Notify([&list](int) { list.Cancel(); });
    std::optional<std::string> path = list.Next();
    interrupts.Stop();
    return path;
}

}  // namespace

std::string PathOpenError(int error)
{
    if (error == EPERM)
        return "a symbolic link on the way belongs to another user and lies in a folder that others can write: "
               "not followed";
    return std::strerror(error);
}

ScanSummary ScanPaths(const std::vector<fs::path>& paths, CFileList* pList, bool bReportOnly, CScanReport& report,
                      CTerminalLines& lines, CInterruptWatch& interrupts, const ScanExtras& extras)
{
    ScanSummary total;
    total.registry = "not present";
    total.verdict = "No virus found in the files scanned.";
    bool bMissing = false;
    bool bScanned = false;
    auto scan = [&](const std::string& path) {
        paths::OpenedPath opened = paths::OpenPathOnce(path);
        if (opened.error != 0) {
            lines.WriteErr("orvane: '" + paths::ControlsEscaped(path) + "': " + PathOpenError(opened.error) + "\n");
            bMissing = true;
            return;
        }
        Add(total, ScanOne(opened, bReportOnly, report, lines, interrupts, extras));
        bScanned = true;
    };
    // An interrupt, or a report that cannot be written, ends the scan.
    auto ended = [&] { return total.exitStatus > 2 || lines.WriteError() != 0; };
    for (const fs::path& path : paths) {
        total.paths.push_back(path.string());
        scan(path.string());
        if (ended())
            break;
    }
    if (pList) {
        total.fileList = pList->Name();
        while (!ended()) {
            std::optional<std::string> path = NextListed(*pList, interrupts);
            if (!path)
                break;
            scan(*path);
        }
        total.nListed = pList->Count();
    }
    if (int nSignal = interrupts.FirstSignal(); nSignal != 0 && total.exitStatus <= 2) {
        total.exitStatus = 128 + nSignal;
        total.verdict = INTERRUPTED_VERDICT;
    }
    if (pList && !pList->Error().empty() && total.exitStatus <= 2) {
        lines.WriteErr("orvane: " + pList->Error() + "\n");
        total.exitStatus = 2;
        total.verdict += "\n\nThe file list could not be read to its end.";
    }
    if (bMissing && total.exitStatus <= 2) {
        total.exitStatus = 2;
        total.verdict = bScanned ? total.verdict + "\n\nSome of the files and folders named could not be opened."
                                 : std::string("Nothing was scanned: the files and folders named could not be opened.");
    }
    return total;
}
