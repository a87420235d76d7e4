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
#include "ui/interrupt_watch.h"
#include "ui/path_scan.h"
#include "ui/program_resources.h"
#include "ui/scan_command.h"

namespace {

constexpr int EXIT_FAILED = 2;

const char* const USAGE =
    "Usage: orvane                 open the scanner's window\n"
    "       orvane --windows DIR     open it on the offline Windows installation at DIR\n"
    "       orvane scan [OPTION]...  scan and clean a Windows machine from the terminal\n"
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
    "  --json          one JSON object per line instead of text\n"
    "  -q, --quiet     no progress line on standard error\n"
    "  -h, --help      this text\n"
    "\n"
    "Exit status: 0 nothing found, 1 infected files found and all removed (or found,\n"
    "with --report-only), 2 something failed or the report could not be written,\n"
    "130 interrupted, 143 terminated.\n";

struct ScanOptions {
    std::optional<std::filesystem::path> machine;
    std::optional<std::filesystem::path> windows;
    std::vector<std::filesystem::path> paths;
    bool bReportOnly = false;
    bool bJson = false;
    bool bQuiet = false;
};

// Tells a usage error and where to read more: `orvane --help` or, for a
// command, its own help; the exit status.
int UsageError(const std::string& message, const char* help = "orvane --help")
{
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
    struct stat st {};
    return root.fd >= 0 && ::fstatat(root.fd, "dosdevices", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           ::fstatat(root.fd, "system.reg", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Runs the scan of the machine in use, or of each path in turn, and writes
// the summary; the exit status.
int RunScan(const ScanOptions& options, CInterruptWatch& interrupts)
{
    // A closed pipe makes a write fail with EPIPE, which ends the scan.
    ::signal(SIGPIPE, SIG_IGN);
    CTerminalLines lines(stdout, stderr, !options.bQuiet && ::isatty(STDERR_FILENO));
    std::unique_ptr<CScanReport> report = options.bJson ? MakeJsonReport(lines) : MakeTextReport(lines);
    ScanSummary summary;
    if (options.paths.empty()) {
        CScanCommand command(*report, lines, interrupts);
        summary = command.Run(options.bReportOnly, MachineTarget());
    } else {
        summary = ScanPaths(options.paths, options.bReportOnly, *report, lines, interrupts);
    }
    report->Summary(summary);
    if (int error = lines.Finish(); error != 0) {
        std::fprintf(stderr, "orvane: cannot write the report: %s\n", std::strerror(error));
        return EXIT_FAILED;
    }
    return summary.exitStatus;
}

int ChooseMachineAndScan(const ScanOptions& options)
{
    CInterruptWatch interrupts;
    if (options.windows)
        win::machine::UseRoot(std::filesystem::absolute(*options.windows), win::machine::MachineKind::OfflineWindows);
    if (options.machine) {
        win::machine::UseRoot(std::filesystem::absolute(*options.machine));
        if (!IsMachine(*win::machine::OpenedRoot()))
            return ScanUsageError("'" + options.machine->string() +
                                  "' is not a Windows machine: it needs to be a folder, not a link, with a dosdevices "
                                  "folder and a system.reg file");
    }
    if (CString strProblem = CScan::MachineProblem(); !strProblem.IsEmpty())
        return ScanUsageError(std::string(strProblem));
    return RunScan(options, interrupts);
}

int ParseScan(int argc, char** argv)
{
    ScanOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            return Print(SCAN_USAGE);
        } else if (argument == "--machine" && i + 1 < argc) {
            options.machine = argv[++i];
        } else if (argument.starts_with("--machine=")) {
            options.machine = argument.substr(std::strlen("--machine="));
        } else if (argument == "--report-only") {
            options.bReportOnly = true;
        } else if (argument == "--json") {
            options.bJson = true;
        } else if (argument == "--quiet" || argument == "-q") {
            options.bQuiet = true;
        } else if (argument == "--windows" && i + 1 < argc) {
            options.windows = argv[++i];
        } else if (argument.starts_with("--windows=")) {
            options.windows = argument.substr(std::strlen("--windows="));
        } else if (argument == "--machine" || argument == "--windows") {
            return ScanUsageError(argument + " needs a directory");
        } else if (argument == "--") {
            options.paths.insert(options.paths.end(), argv + i + 1, argv + argc);
            break;
        } else if (argument.starts_with("-") && argument != "-") {
            return ScanUsageError("unknown option '" + argument + "' for scan");
        } else {
            options.paths.emplace_back(argument);
        }
    }
    if ((options.machine || options.windows) && !options.paths.empty())
        return ScanUsageError("a machine and PATHs cannot go together: scan a machine or files and folders");
    if (options.machine && options.windows)
        return ScanUsageError("--machine and --windows cannot go together: name one machine");
    if (!options.paths.empty()) {
        CInterruptWatch interrupts;
        return RunScan(options, interrupts);
    }
    return ChooseMachineAndScan(options);
}

}  // namespace

int RunCommandLine(int argc, char** argv)
{
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        return Print(USAGE);
    }
    if (command == "--version")
        return Print("orvane " + VersionText() + "\n" + ReadAheadDescription() + "\n");
    if (command == "scan")
        return ParseScan(argc, argv);
    return UsageError("unknown command '" + command + "'");
}
