#include "ui/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/machine/machine.h"
#include "ui/interrupt_watch.h"
#include "ui/program_resources.h"
#include "ui/scan_command.h"

namespace {

constexpr int EXIT_FAILED = 2;

const char* const USAGE =
    "Usage: orvane                 open the scanner's window\n"
    "       orvane scan [OPTION]...  scan and clean a Windows machine from the terminal\n"
    "       orvane --help | --version\n"
    "\n"
    "Finds and removes six variants of the VBS.LoveLetter worm on every fixed drive\n"
    "of a Windows machine (a Wine prefix), and undoes its registry changes.\n";

const char* const SCAN_USAGE =
    "Usage: orvane scan [OPTION]...\n"
    "Scans every fixed drive of a Windows machine, deletes infected files (or has\n"
    "them deleted at the next start of a Wine prefix) and repairs the registry.\n"
    "\n"
    "  --machine DIR   the machine at DIR (a Wine prefix: dosdevices/, system.reg)\n"
    "                  instead of $WINEPREFIX, ~/.wine or orvane's own machine\n"
    "  --report-only   examine and report; change nothing\n"
    "  --json          one JSON object per line instead of text\n"
    "  --quiet         no progress line on standard error\n"
    "  --help          this text\n"
    "\n"
    "Exit status: 0 nothing found, 1 infected files found and all removed (or found,\n"
    "with --report-only), 2 something failed, 130 interrupted, 143 terminated.\n";

struct ScanOptions {
    std::optional<std::filesystem::path> machine;
    bool bReportOnly = false;
    bool bJson = false;
    bool bQuiet = false;
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "orvane: %s\nTry 'orvane --help'.\n", message.c_str());
    return EXIT_FAILED;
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

int RunScan(const ScanOptions& options)
{
    CInterruptWatch interrupts;
    if (options.machine) {
        win::machine::UseRoot(std::filesystem::absolute(*options.machine));
        if (!IsMachine(*win::machine::OpenedRoot()))
            return Fail("'" + options.machine->string() +
                        "' is not a Windows machine: it needs to be a folder, not a link, with a dosdevices "
                        "folder and a system.reg file");
    } else if (const win::machine::OpenRoot& root = *win::machine::OpenedRoot(); root.fd < 0) {
        std::string path = win::machine::Root().string();
        return Fail(root.error == ELOOP ? "'" + path + "' is a symbolic link: name the folder it leads to"
                                        : "'" + path + "' cannot be opened: " + std::strerror(root.error));
    }
    std::unique_ptr<CScanReport> report = options.bJson ? MakeJsonReport(stdout) : MakeTextReport(stdout, stderr);
    CScanCommand command(*report, !options.bQuiet && ::isatty(STDERR_FILENO), interrupts);
    ScanSummary summary = command.Run(options.bReportOnly);
    report->Summary(summary);
    return summary.exitStatus;
}

int ParseScan(int argc, char** argv)
{
    ScanOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(SCAN_USAGE, stdout);
            return 0;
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
        } else if (argument == "--machine") {
            return Fail("--machine needs a directory");
        } else {
            return Fail("unknown option '" + argument + "' for scan");
        }
    }
    return RunScan(options);
}

}  // namespace

int RunCommandLine(int argc, char** argv)
{
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("orvane %s\n", VersionText().c_str());
        return 0;
    }
    if (command == "scan")
        return ParseScan(argc, argv);
    return Fail("unknown command '" + command + "'");
}
