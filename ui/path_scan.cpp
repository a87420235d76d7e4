#include "ui/path_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/protected_open.h"
#include "platform/machine/machine.h"
#include "ui/nameless_path.h"
#include "ui/scan_command.h"
#include "ui/scan_words.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// Adds a run's counts to the whole scan's. A run stopped (an interrupt, a
// report that cannot be written, no thread or memory to be had), or one that
// could not begin, ends the scan in its own words.
void Add(ScanSummary& total, const ScanSummary& run)
{
    static_cast<ScanCounts&>(total) += run;
    if (!run.bRanToEnd && total.verdict.empty()) {
        total.verdict = run.verdict;
        total.exitStatus = run.exitStatus;
    }
}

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

// What a scan of one path is handed on to it.
struct PathScanArguments {
    bool bReportOnly;
    CScanReport& report;
    CTerminalLines& lines;
    CInterruptWatch& interrupts;
    const ScanExtras& extras;
};

// Scans the machine's folder as drive C: whole, or only its file `name`;
// namedPath is the path as it was named.
ScanSummary ScanIn(std::shared_ptr<const machine::Machine> pMachine, const std::string* pName,
                   const std::string& namedPath, const PathScanArguments& a)
{
    ScanExtras extrasOfPath = a.extras;
    extrasOfPath.namedPath = namedPath;
    CScanCommand command(a.report, a.lines, a.interrupts, extrasOfPath);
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

// Files of the last folder named in a row and not scanned yet: scanned as
// one, their heads read ahead as a folder's are, once the run ends.
struct FolderRun {
    std::size_t nMaxFiles;  // a long list is scanned as it is read
    std::shared_ptr<const machine::Machine> pMachine;
    std::vector<NamedFile> files;
    std::vector<std::string> namedPaths;  // the path that named each file
    // Scans every run of more than one file, its reader kept between them.
    std::unique_ptr<CScanCommand> pCommand;

    void Add(std::shared_ptr<const machine::Machine> pMachineOfFile, const std::string& name,
             const std::string& namedPath, bool bRegular)
    {
        pMachine = std::move(pMachineOfFile);
        files.push_back(NamedFile{"C:\\" + paths::WindowsNameFromLinux(name), name, bRegular});
        namedPaths.push_back(namedPath);
    }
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

// A run stopped, or a report that cannot be written, ends the scan.
bool Ended(const ScanSummary& total, const PathScanArguments& a)
{
    return !total.verdict.empty() || a.lines.WriteError() != 0;
}

// Scans the files of the run, one alone as it would be scanned on its own,
// and empties it.
void ScanRun(FolderRun& run, ScanSummary& total, const PathScanArguments& a)
{
    if (run.files.size() == 1) {
        Add(total, ScanIn(run.pMachine, &run.files.front().linuxName, run.namedPaths.front(), a));
    } else if (!run.files.empty()) {
        if (!run.pCommand)
            run.pCommand = std::make_unique<CScanCommand>(a.report, a.lines, a.interrupts, a.extras);
        std::unordered_map<std::string, std::string> namedFiles;
        for (std::size_t i = 0; i < run.files.size(); ++i)
            namedFiles.emplace(run.files[i].path, run.namedPaths[i]);
        run.pCommand->NameFiles(std::move(namedFiles));
        ScanTarget target;
        target.pMachine = run.pMachine;
        target.kind = ScanTarget::FILE;
        target.files = std::move(run.files);
        target.strShown = target.pMachine->Path().c_str();
        Add(total, run.pCommand->Run(a.bReportOnly, target));
    }
    run.files.clear();
    run.namedPaths.clear();
}

// Scans what the path names: a folder swept whole, or one file (or what
// stands at its name, which is examined where it leads or reported) as the
// only file of its folder. The scan works through the descriptors opened,
// never through the path again; a file of the last file's folder, as the
// path names it, is found in that folder, and waits in the run for the
// files named after it there. 0 when the path is scanned or waits, or why
// it could not be opened.
int ScanPath(const std::string& path, LastFolder& last, FolderRun& run, ScanSummary& total, const PathScanArguments& a)
{
    auto [folder, name] = FolderAndName(path);
    struct stat info {};
    if (!name.empty() && folder == last.path &&
        ::fstatat(last.fd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode) &&
        !S_ISLNK(info.st_mode)) {
        run.Add(last.pMachine, name, path, S_ISREG(info.st_mode));
        if (run.files.size() >= run.nMaxFiles)
            ScanRun(run, total, a);
        return 0;
    }
    ScanRun(run, total, a);
    if (Ended(total, a))
        return 0;
    paths::OpenedPath opened = paths::OpenPathOnce(path);
    if (opened.error != 0)
        return opened.error;
    if (::fstat(opened.object.Get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        Add(total, ScanIn(machine::Machine::OpenFolder(opened.object.Get()), nullptr, path, a));
        return 0;
    }
    std::shared_ptr<const machine::Machine> pMachine = machine::Machine::OpenFolder(opened.parent.Get());
    // Only a path that names its file directly leaves its folder for the next.
    bool bNamesItsFile = !name.empty() && name == opened.name;
    last = LastFolder{bNamesItsFile ? folder : std::string(), std::move(opened.parent), pMachine};
    if (!bNamesItsFile) {
        Add(total, ScanIn(std::move(pMachine), &opened.name, path, a));
        return 0;
    }
    run.Add(std::move(pMachine), opened.name, path, S_ISREG(info.st_mode));
    if (run.files.size() >= run.nMaxFiles)
        ScanRun(run, total, a);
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

namespace {

// Why the path named could not be opened, where a name that leads nowhere
// (a pipe's /dev/stdin) is told for what it is.
std::string OpenError(const std::string& path, int error)
{
    if (error == ENOENT)
        if (std::optional<std::string> why = WhyNameless(path))
            return *why;
    return PathOpenError(error);
}

}  // namespace

ScanSummary ScanPaths(const std::vector<fs::path>& paths, CFileList* pList, bool bReportOnly, CScanReport& report,
                      CTerminalLines& lines, CInterruptWatch& interrupts, const ScanExtras& extras, std::size_t nMaxRun)
{
    // The time is the whole scan's, waits for the list's next paths included.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    ScanSummary total;
    total.registry = "not present";
    bool bMissing = false;
    bool bScanned = false;
    PathScanArguments arguments{bReportOnly, report, lines, interrupts, extras};
    LastFolder last;
    FolderRun run{std::max<std::size_t>(nMaxRun, 1), nullptr, {}, {}, nullptr};
    auto scan = [&](const std::string& path) {
        if (int error = ScanPath(path, last, run, total, arguments); error != 0) {
            lines.WriteErr("orvane: '" + paths::ControlsEscaped(path) + "': " + OpenError(path, error) + "\n");
            bMissing = true;
            return;
        }
        bScanned = true;
    };
    auto ended = [&] { return Ended(total, arguments); };
    for (const fs::path& path : paths) {
        total.paths.push_back(path.string());
        scan(path.string());
        if (ended())
            break;
    }
    if (pList) {
        total.fileList = pList->Name();
        while (!ended()) {
            // What has come is scanned before the list is waited for.
            if (!run.files.empty() && !pList->Ready()) {
                ScanRun(run, total, arguments);
                continue;
            }
            std::optional<std::string> path = NextListed(*pList, interrupts);
            if (!path)
                break;
            scan(*path);
        }
        total.nListed = pList->Count();
    }
    if (!ended() && interrupts.FirstSignal() == 0)
        ScanRun(run, total, arguments);
    total.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (int nSignal = interrupts.FirstSignal(); nSignal != 0 && total.verdict.empty()) {
        total.exitStatus = 128 + nSignal;
        total.verdict = INTERRUPTED_VERDICT;
    }
    if (!total.verdict.empty())
        return total;
    bool bListFailed = pList && !pList->Error().empty();
    if (bListFailed)
        lines.WriteErr("orvane: " + pList->Error() + "\n");
    if (!bScanned && bMissing) {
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
    if (bListFailed) {
        total.exitStatus = 2;
        total.verdict += "\n\nThe file list could not be read to its end.";
    }
    return total;
}
