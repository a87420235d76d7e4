/*
 * Runs the program from the terminal. RunCommandLine dispatches on the first argument to help,
 * version, scan, restore or quarantine listing, and answers unknown words with a usage error and a
 * suggestion. Scan arguments are parsed into one ScanOptions and checked for combinations that
 * cannot go together. They are then routed to a scan of a file list, of named paths or of a whole
 * machine. All three reach RunScan, which opens the quarantine and log, picks text or JSON output,
 * runs the scan and turns the summary or any write failure into the exit status.
 */
#include "ui/command_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "scan/read_ahead_kind.h"
#include "ui/did_you_mean.h"
#include "ui/exclusions.h"
#include "ui/file_list.h"
#include "ui/interrupt_watch.h"
#include "ui/path_scan.h"
#include "ui/program_resources.h"
#include "ui/quarantine.h"
#include "ui/quarantine_list.h"
#include "ui/restore_command.h"
#include "ui/scan_command.h"
#include "ui/scan_log.h"
#include "ui/target_hint.h"

namespace {

// The exit status of every usage error and failed write here, the 2 that the scan help lists.
constexpr int EXIT_FAILED = 2;
// As a shell reports a program ended by SIGPIPE.
constexpr int EXIT_CLOSED_PIPE = 128 + SIGPIPE;

const char* const USAGE =
    "Usage: orvane                 open the scanner's window\n"
    "       orvane --windows DIR     open it on the offline Windows installation at DIR\n"
    "       orvane scan [OPTION]...  scan and clean a Windows machine from the terminal\n"
    "       orvane quarantine list DIR\n"
    "                                list what the quarantine DIR holds\n"
    "       orvane restore [--to FOLDER] DIR [ENTRY|PATH]...\n"
    "                                put back files moved to the quarantine DIR\n"
    "       orvane --help | --version\n"
    "\n"
    "Finds and removes six variants of the VBS.LoveLetter worm on every fixed drive\n"
    "of a Windows machine (a Wine prefix), and undoes its registry changes.\n";

const char* const SCAN_USAGE =
    "Usage: orvane scan [OPTION]... [PATH]...\n"
    "Scans every fixed drive of a Windows machine, deletes infected files (or has\n"
    "them deleted at the next start of a Wine prefix) and repairs the registry.\n"
    "With PATHs, scans those files and folders instead (folders recursively) and\n"
    "deletes the infected files in them; there is no registry to repair then.\n"
    "\n"
    "  --machine DIR   the machine at DIR (a Wine prefix: dosdevices/, system.reg)\n"
    "                  instead of $WINEPREFIX, ~/.wine or orvane's own machine\n"
    "  --windows DIR   the offline Windows installation whose system volume is\n"
    "                  mounted or copied at DIR: DIR is drive C:, the registry is\n"
    "                  its hive files, and nothing is left for its next start\n"
    "  --report-only   examine and report; change nothing\n"
    "  --move DIR      move infected files to the quarantine folder DIR instead of\n"
    "                  deleting them; 'orvane restore DIR' puts them back\n"
    "  --log FILE      append the text report to FILE as well\n"
    "  --exclude PATTERN      leave out files whose name matches PATTERN (a shell\n"
    "                         pattern; with a '/', matched against the path under\n"
    "                         the PATH named and the whole path; ending with '/',\n"
    "                         folders only)\n"
    "  --exclude-dir PATTERN  leave out folders, likewise\n"
    "  --file-list FILE  scan the paths listed in FILE, one a line ('-': standard\n"
    "                    input)\n"
    "  -0, --null      the file list's paths end with NUL, as find -print0 writes\n"
    "  --json          one JSON object per line instead of text\n"
    "  -q, --quiet     no progress line on standard error\n"
    "  -h, --help      this text\n"
    "\n"
    "Exit status: 0 nothing found, 1 infected files found and all removed (or found,\n"
    "with --report-only), 2 something failed, no file of the PATHs was examined or\n"
    "the report could not be written, 130 interrupted, 141 standard output closed\n"
    "(as by head), 143 terminated.\n";

// What the scan's arguments ask for. An unset optional means the option was not given, and paths
// keep the order they were named in.
struct ScanOptions {
    std::optional<std::filesystem::path> machine;
    std::optional<std::filesystem::path> windows;
    std::vector<std::filesystem::path> paths;
    std::optional<std::string> fileList;
    std::optional<std::filesystem::path> quarantine;
    std::optional<std::string> log;
    CExclusions exclusions;
    bool bNulSeparated = false;
    bool bReportOnly = false;
    bool bJson = false;
    bool bQuiet = false;
};

// The scan's options that take a value, and what the value is.
struct ValueOption {
    const char* name;
    const char* what;
};
// ParseScan tries these in this order. TakeValue needs the whole name or the name followed by '=',
// so --exclude never catches --exclude-dir or --exclude-dir=PATTERN.
const ValueOption VALUE_OPTIONS[] = {
    {"--machine", "a directory"},
    {"--windows", "a directory"},
    {"--move", "a directory"},
    {"--log", "a file"},
    {"--exclude", "a pattern"},
    {"--exclude-dir", "a pattern"},
    {"--file-list", "a file ('-' for standard input)"},
};

// What a misspelt scan option or command may have meant.
const char* const SCAN_OPTION_NAMES[] = {"--machine", "--windows",     "--move",      "--log",
                                         "--exclude", "--exclude-dir", "--file-list", "--report-only",
                                         "--null",    "--json",        "--quiet",     "--help"};
// The words accepted as the first argument, offered when an unknown one is close to one of them.
const char* const COMMAND_NAMES[] = {"scan", "restore", "quarantine", "--windows", "--help", "--version"};

// Tells a usage error and where to read more: `orvane --help` or, for a
// command, its own help; the exit status.
int UsageError(const std::string& message, const char* help = "orvane --help")
{
    // Prints the message and the help command to try on standard error, then gives the usage exit
    // status.
    std::fprintf(stderr, "orvane: %s\nTry '%s'.\n", message.c_str(), help);
    return EXIT_FAILED;
}

int ScanUsageError(const std::string& message)
{
    return UsageError(message, "orvane scan --help");
}

// Text for standard output, and whether it got there.
int Print(const std::string& text)
{
    // The flush makes a failure in buffered output, such as a closed pipe, show up here rather
    // than at exit; either failure is reported with errno's text.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "orvane: cannot write: %s\n", std::strerror(errno));
        return EXIT_FAILED;
    }
    return 0;
}

std::string VersionText()
{
    win::ResourceSet resources = ProgramResources();
    const WORD* number = resources.version.fileVersion;
    return std::to_string(number[0]) + "." + std::to_string(number[1]) + "." + std::to_string(number[2]) + "." +
           std::to_string(number[3]);
}

// A machine is a directory in the layout of a Wine prefix; nothing is made.
// It is looked at through the folder opened for the scan, never by its path.
bool IsMachine(const win::machine::OpenRoot& root)
{
    // Both entries are checked relative to the opened folder's descriptor without following links.
    // A symbolic link named dosdevices or system.reg therefore does not qualify, and a folder
    // whose descriptor is below 0 is never a machine.
    struct stat st {};
    return root.fd >= 0 && ::fstatat(root.fd, "dosdevices", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           ::fstatat(root.fd, "system.reg", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// What the log's first line names as scanned.
std::string TargetName(const ScanOptions& options, const CFileList* pList)
{
    // With no paths and no list, the target is the machine in use. Otherwise it is the paths
    // separated by spaces, then the list; for example, a and b with a list give "a b and the paths
    // listed in " plus the list's name.
    if (options.paths.empty() && !pList)
        return win::machine::InUse()->Path().string();
    std::string names;
    for (const std::filesystem::path& path : options.paths)
        names += (names.empty() ? "" : " ") + path.string();
    if (pList)
        names += (names.empty() ? "" : " and ") + std::string("the paths listed in ") + pList->Name();
    return names;
}

// Runs the scan of the machine in use, or of each path in turn and those
// that the list gives, and writes the summary; the exit status.
int RunScan(const ScanOptions& options, CInterruptWatch& interrupts, CFileList* pList = nullptr)
{
    // A closed pipe makes a write fail with EPIPE, which ends the scan.
    ::signal(SIGPIPE, SIG_IGN);
    std::string error;
    std::unique_ptr<CQuarantine> quarantine;
    // The quarantine and the log are opened before any output, so a bad --move folder or --log
    // file ends the run as a usage error with nothing scanned. The log is closed with fclose on
    // every return.
    if (options.quarantine && !(quarantine = CQuarantine::Open(*options.quarantine, error)))
        return ScanUsageError("--move: " + error);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, std::fclose);
    if (options.log && !(log.reset(OpenScanLog(*options.log, error)), log))
        return ScanUsageError(error);
    // The progress line goes to standard error only when standard error is a terminal and --quiet
    // was not given.
    CTerminalLines lines(stdout, stderr, !options.bQuiet && ::isatty(STDERR_FILENO));
    std::unique_ptr<CScanReport> report = options.bJson ? MakeJsonReport(lines) : MakeTextReport(lines);
    // With a log, its head line is written first; after that every report event goes to the screen
    // report and then to the log report.
    if (log) {
        lines.AttachLog(log.get());
        lines.WriteLog(LogHeadLine(VersionText(), TargetName(options, pList)));
        report = MakeBothReports(std::move(report), MakeLogReport(lines));
    }
    ScanExtras extras{&options.exclusions, quarantine.get(), std::string(), {}};
    ScanSummary summary;
    // No paths and no list means the machine chosen earlier; anything else scans the named paths
    // and the list's entries.
    if (options.paths.empty() && !pList) {
        CScanCommand command(*report, lines, interrupts, extras);
        summary = command.Run(options.bReportOnly, MachineTarget(win::machine::InUse()));
    } else {
        summary = ScanPaths(options.paths, pList, options.bReportOnly, *report, lines, interrupts, extras);
    }
    summary.quarantine = quarantine ? quarantine->Path().string() : std::string();
    // The summary mentions exclusions when patterns were given or when something was left out
    // anyway.
    summary.bExcluding = !options.exclusions.Empty() || summary.nExcluded != 0;
    report->Summary(summary);
    // Finish returns the first write error as an errno value. EPIPE on standard output while the
    // log still works gives 141, 128 plus SIGPIPE. Any other failure, or a failed log, is reported
    // and gives 2.
    if (int nError = lines.Finish(); nError != 0) {
        // A reader that has gone, as head does, wants no more: end quietly.
        if (nError == EPIPE && !lines.LogFailed())
            return EXIT_CLOSED_PIPE;
        std::fprintf(stderr, "orvane: cannot write the %s: %s\n", lines.LogFailed() ? "log" : "report",
                     std::strerror(nError));
        return EXIT_FAILED;
    }
    return summary.exitStatus;
}

std::string WithHint(const std::string& message, const std::string& hint)
{
    // An empty hint leaves the message alone. Otherwise the hint follows a semicolon on a new
    // line, so "x" and "y" give "x;\ny".
    return hint.empty() ? message : message + ";\n" + hint;
}

int ChooseMachineAndScan(const ScanOptions& options)
{
    // The interrupt watch starts before the machine is chosen and is handed on to the scan.
    // --windows and --machine each make their machine the one in use; Conflict has already ruled
    // out giving both.
    CInterruptWatch interrupts;
    if (options.windows)
        win::machine::Use(win::machine::Machine::OpenOffline(std::filesystem::absolute(*options.windows)));
    if (options.machine) {
        std::shared_ptr<const win::machine::Machine> pMachine =
            win::machine::Machine::OpenPrefix(std::filesystem::absolute(*options.machine));
        win::machine::Use(pMachine);
        // The prefix is made the machine in use before it is checked, and the check looks at the
        // folder that was opened, not at the path again.
        if (!IsMachine(pMachine->Folder()))
            return ScanUsageError(WithHint("'" + options.machine->string() +
                                               "' is not a Windows machine: it needs to be a folder, not a link, with "
                                               "a dosdevices folder and a system.reg file",
                                           HintForMachine(*options.machine)));
    }
    // Any remaining problem with the machine in use stops the run, whichever way the machine was
    // chosen; for --windows a hint about that folder is added.
    if (CString strProblem = CScan::MachineProblem(); !strProblem.IsEmpty())
        return ScanUsageError(
            WithHint(std::string(strProblem), options.windows ? HintForWindows(*options.windows) : std::string()));
    return RunScan(options, interrupts);
}

// Takes an option's value, given as "--name VALUE" or "--name=VALUE"; false
// when the argument is not that option.
bool TakeValue(const std::string& name, int argc, char** argv, int& i, std::optional<std::string>& value)
{
    // Accepts "--log=FILE", even with an empty FILE, or "--log" followed by the next argument.
    // That argument is consumed by advancing i whatever it is, so "--log --json" logs to a file
    // named --json. "--log" as the last argument sets no value.
    std::string argument = argv[i];
    if (argument.starts_with(name + "=")) {
        value = argument.substr(name.size() + 1);
        return true;
    }
    if (argument != name)
        return false;
    value = i + 1 < argc ? std::optional<std::string>(argv[++i]) : std::nullopt;
    return true;
}

void Store(ScanOptions& options, const std::string& name, const std::string& value)
{
    // Only names from VALUE_OPTIONS arrive here. A repeated directory or file option keeps its
    // last value, while exclusion patterns accumulate.
    if (name == "--machine")
        options.machine = value;
    else if (name == "--windows")
        options.windows = value;
    else if (name == "--move")
        options.quarantine = value;
    else if (name == "--log")
        options.log = value;
    else if (name == "--exclude")
        options.exclusions.AddFilePattern(value);
    else if (name == "--exclude-dir")
        options.exclusions.AddFolderPattern(value);
    else if (name == "--file-list")
        options.fileList = value;
}

// The options that cannot go together; a usage error's message, or empty.
std::string Conflict(const ScanOptions& options)
{
    // The checks run in this order and only the first conflict found is reported; a file list
    // counts as PATHs.
    bool bPaths = !options.paths.empty() || options.fileList;
    if ((options.machine || options.windows) && bPaths)
        return "a machine and PATHs cannot go together: scan a machine or files and folders";
    if (options.machine && options.windows)
        return "--machine and --windows cannot go together: name one machine";
    if (options.quarantine && options.bReportOnly)
        return "--move and --report-only cannot go together: --report-only changes nothing";
    if (options.bNulSeparated && !options.fileList)
        return "--null needs --file-list: it tells how the list's paths are separated";
    return std::string();
}

// Scans the PATHs named and then the list's paths as they are read. A list
// that cannot be opened, or that ends with no path before the scan begins,
// is a usage error; an interrupt while the list is awaited is not.
int ScanFileList(const ScanOptions& options)
{
    CInterruptWatch interrupts;
    std::string error;
    std::unique_ptr<CFileList> list = CFileList::Open(*options.fileList, options.bNulSeparated, error);
    if (!list)
        return ScanUsageError(error);
    // While HasNext waits for the first path, perhaps on a terminal or a pipe, a signal cancels
    // that read. The watch is stopped once the wait is over and is passed on to the scan.
    interrupts.Notify([&list](int) { list->Cancel(); });
    bool bListed = list->HasNext();
    interrupts.Stop();
    // A read error before any path is a usage error. An empty list is too, unless PATHs were named
    // or a signal ended the wait; in those cases the scan still runs.
    if (!bListed && !list->Error().empty())
        return ScanUsageError(list->Error());
    if (!bListed && options.paths.empty() && interrupts.FirstSignal() == 0)
        return ScanUsageError("the file list '" + *options.fileList + "' names no path");
    return RunScan(options, interrupts, list.get());
}

int ParseScan(int argc, char** argv)
{
    ScanOptions options;
    // Arguments start at index 2 because argv[1] is the scan command itself.
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        const ValueOption* pTaken = nullptr;
        std::optional<std::string> value;
        // Value options are tried only until one matches. The !pTaken guard keeps a later option
        // from being tried after TakeValue may have moved i onto the value.
        for (const ValueOption& option : VALUE_OPTIONS)
            if (!pTaken && TakeValue(option.name, argc, argv, i, value))
                pTaken = &option;
        if (pTaken) {
            // A missing or empty value is an error that names what the option needs, for example
            // "--move needs a directory".
            if (!value || value->empty())
                return ScanUsageError(std::string(pTaken->name) + " needs " + pTaken->what);
            Store(options, pTaken->name, *value);
        } else if (argument == "--help" || argument == "-h") {
            return Print(SCAN_USAGE);
        } else if (argument == "--report-only") {
            options.bReportOnly = true;
        } else if (argument == "--json") {
            options.bJson = true;
        } else if (argument == "--quiet" || argument == "-q") {
            options.bQuiet = true;
        } else if (argument == "--null" || argument == "-0") {
            options.bNulSeparated = true;
        } else if (argument == "--") {
            // Everything after "--" is a path, even when it starts with '-'.
            options.paths.insert(options.paths.end(), argv + i + 1, argv + argc);
            break;
        } else if (argument == "-") {
            return ScanUsageError(
                "'-' is not a path: to read the paths to scan from standard input, use --file-list -");
        } else if (argument.starts_with("-")) {
            // Only the part before any '=' is compared with the known names, so "--mvoe=x" is
            // still matched against "--move".
            return ScanUsageError("unknown option '" + argument + "' for scan" +
                                  DidYouMean(argument.substr(0, argument.find('=')), SCAN_OPTION_NAMES));
        } else {
            options.paths.emplace_back(argument);
        }
    }
    if (std::string message = Conflict(options); !message.empty())
        return ScanUsageError(message);
    // A file list takes precedence and also scans any PATHs. PATHs alone are scanned directly, and
    // with neither the whole machine is scanned.
    if (options.fileList)
        return ScanFileList(options);
    if (!options.paths.empty()) {
        CInterruptWatch interrupts;
        return RunScan(options, interrupts);
    }
    return ChooseMachineAndScan(options);
}

}  // namespace

int RunCommandLine(int argc, char** argv)
{
    // argv[1] is read without checking argc, so callers must pass at least one argument after the
    // program name.
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        return Print(USAGE);
    }
    if (command == "--version")
        return Print("orvane " + VersionText() + "\n" + ReadAheadDescription() + "\n");
    if (command == "scan")
        return ParseScan(argc, argv);
    if (command == "restore")
        return RunRestore(argc, argv);
    if (command == "quarantine")
        return RunQuarantine(argc, argv);
    // --windows on its own lacks its directory. Any other first argument that is not a command
    // ends as unknown, with the closest command name suggested where DidYouMean finds one.
    if (command == "--windows" && argc == 2)
        return UsageError("--windows needs a directory: the system volume of an offline Windows installation");
    return UsageError((command.starts_with("-") ? "unknown option '" : "unknown command '") + command + "'" +
                      DidYouMean(command, COMMAND_NAMES));
}
