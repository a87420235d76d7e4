#include "ui/path_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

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

// What a scan of one path is handed on to it.
struct PathScanArguments {
    bool bReportOnly;
    CScanReport& report;
    CTerminalLines& lines;
    CInterruptWatch& interrupts;
    const ScanExtras& extras;
};

// Scans the machine's folder as drive C: whole, or only its file `name`.
ScanSummary ScanIn(std::shared_ptr<const machine::Machine> pMachine, const std::string* pName,
                   const PathScanArguments& a)
{
    CScanCommand command(a.report, a.lines, a.interrupts, a.extras);
    ScanTarget target;
    target.pMachine = std::move(pMachine);
    target.kind = pName ? ScanTarget::FILE : ScanTarget::FOLDER;
    if (pName)
        target.strFile = ("C:\\" + paths::WindowsNameFromLinux(*pName)).c_str();
    target.strShown = target.pMachine->Path().c_str();
    return command.Run(a.bReportOnly, target);
}

// The folder of the last file scanned, kept open with its machine: a list
// names the files of one folder in a row, and each of them is then found
// by its name in the folder opened, as a walk finds it.
struct LastFolder {
    std::string path;  // as the path named it
    paths::UniqueFd fd;
    std::shared_ptr<const machine::Machine> pMachine;
};

// The path's folder and name, split as written; the name empty where the
// path ends in a name that is no file's ("." or "..", or a '/').
std::pair<std::string, std::string> FolderAndName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..")
        name.clear();
    return {slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1), name};
}

// Scans what the path names: a folder swept whole, or one file (or what
// stands at its name, which is examined where it leads or reported) as the
// only file of its folder. The scan works through the descriptors opened,
// never through the path again; a file of the last file's folder, as the
// path names it, is found in that folder. 0 when the path is scanned, or
// why it could not be opened.
int ScanPath(const std::string& path, LastFolder& last, ScanSummary& total, const PathScanArguments& a)
{
    auto [folder, name] = FolderAndName(path);
    struct stat info {};
    if (!name.empty() && folder == last.path &&
        ::fstatat(last.fd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode) &&
        !S_ISLNK(info.st_mode)) {
        Add(total, ScanIn(last.pMachine, &name, a));
        return 0;
    }
    paths::OpenedPath opened = paths::OpenPathOnce(path);
    if (opened.error != 0)
        return opened.error;
    if (::fstat(opened.object.Get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        Add(total, ScanIn(machine::Machine::OpenFolder(opened.object.Get()), nullptr, a));
        return 0;
    }
    std::shared_ptr<const machine::Machine> pMachine = machine::Machine::OpenFolder(opened.parent.Get());
    // Only a path that names its file directly leaves its folder for the next.
    bool bNamesItsFile = !name.empty() && name == opened.name;
    last = LastFolder{bNamesItsFile ? folder : std::string(), std::move(opened.parent), pMachine};
    Add(total, ScanIn(std::move(pMachine), &opened.name, a));
    return 0;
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
    // The time is the whole scan's, waits for the list's next paths included.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    ScanSummary total;
    total.registry = "not present";
    total.verdict = "No virus found in the files scanned.";
    bool bMissing = false;
    bool bScanned = false;
    PathScanArguments arguments{bReportOnly, report, lines, interrupts, extras};
    LastFolder last;
    auto scan = [&](const std::string& path) {
        if (int error = ScanPath(path, last, total, arguments); error != 0) {
            lines.WriteErr("orvane: '" + paths::ControlsEscaped(path) + "': " + PathOpenError(error) + "\n");
            bMissing = true;
            return;
        }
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
    total.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (bMissing && total.exitStatus <= 2) {
        total.exitStatus = 2;
        total.verdict = bScanned ? total.verdict + "\n\nSome of the files and folders named could not be opened."
                                 : std::string("Nothing was scanned: the files and folders named could not be opened.");
    }
    return total;
}
