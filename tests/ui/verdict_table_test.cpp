// The verdict table: every kind of target by every outcome, through the
// command line. The first line of the verdict is true for the target (a
// restart only where a next start exists and something was deleted or
// deferred), a line follows for each kind of thing not done, and the exit
// status and the registry line agree.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

const char* const RESTART = "You need to restart you computer in order to complete the disinfection process.";
const char* const CLEAN = "No virus found on your computer.";
const char* const INSTALLATION_CLEAN = "No virus found on the Windows installation.";
const char* const FILES_CLEAN = "No virus found in the files scanned.";
const char* const CLEANED = "Infected files were found and deleted.";
const char* const PARTLY = "Infected files were found; some of them could not be deleted.";
const char* const NOT_CLEANED = "Infected files were found but could not be deleted.";
const char* const FOUND = "Infected files were found. Nothing was deleted or repaired: the scan only examined.";
const char* const FILES_FOUND = "Infected files were found. Nothing was deleted: the scan only examined.";
const char* const ONE_NOT_DELETED = "1 infected file could not be deleted.";
const char* const ONE_NOT_EXAMINED = "1 file or folder could not be examined.";

enum class Kind { PREFIX_NT, PREFIX_95, OWN_MACHINE, OFFLINE, FOLDER, FILE };

// What a case plants below drive C: (or in the folder scanned).
enum Plant : unsigned {
    CLEAN_FILE = 1,
    INFECTED = 2,       // love.vbs, deletable
    LOCKED = 4,         // locked/love.vbs in a folder that cannot be written
    UNREADABLE = 8,     // secret/ that cannot be listed
    WORM_REGISTRY = 16  // the worm's Run values (a Wine prefix only)
};

// One scan target made in a folder of the test's: where its files go and
// the arguments that scan it.
class Target {
public:
    Target(Kind kind, const fs::path& home) : m_kind(kind)
    {
        switch (kind) {
        case Kind::PREFIX_NT:
        case Kind::PREFIX_95:
            m_machine = std::make_unique<TempMachine>(kind == Kind::PREFIX_NT ? "winxp" : "win98");
            m_drive = m_machine->DriveC();
            m_arguments = {"scan", "--machine", m_machine->Root().string()};
            break;
        case Kind::OWN_MACHINE: {
            // Made before the program would make it, with z: at an empty folder.
            fs::path root = home / ".local" / "share" / "orvane" / "machine";
            m_drive = root / "drive_c";
            fs::create_directories(m_drive / "windows");
            fs::create_directories(root / "dosdevices");
            fs::create_directories(home / "nothing");
            fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:");
            fs::create_directory_symlink(home / "nothing", root / "dosdevices" / "z:");
            m_arguments = {"scan"};
            break;
        }
        case Kind::OFFLINE: {
            m_drive = home / "volume";
            // An empty SOFTWARE hive: nothing of the worm in it.
            fs::create_directories(m_drive / "WINDOWS" / "System32" / "config");
            fs::copy_file(FixturePath("empty.hive"), m_drive / "WINDOWS" / "System32" / "config" / "SOFTWARE");
            m_arguments = {"scan", "--windows", m_drive.string()};
            break;
        }
        case Kind::FOLDER:
            m_drive = home / "folder";
            fs::create_directories(m_drive);
            m_arguments = {"scan", m_drive.string()};
            break;
        case Kind::FILE:
            m_drive = home / "folder";
            fs::create_directories(m_drive);
            break;
        }
    }

    void PlantAll(unsigned plants)
    {
        if (plants & CLEAN_FILE)
            Write("letter.txt", "Dear friend");
        if (plants & INFECTED)
            Write("love.vbs", InfectedBytes());
        if (plants & LOCKED) {
            Write("locked/love.vbs", InfectedBytes());
            fs::permissions(m_drive / "locked", fs::perms::owner_write, fs::perm_options::remove);
            if (m_kind == Kind::PREFIX_95)
                fs::permissions(m_drive / "windows", fs::perms::owner_write, fs::perm_options::remove);
        }
        if (plants & UNREADABLE) {
            Write("secret/love.vbs", InfectedBytes());
            fs::permissions(m_drive / "secret", fs::perms::none);
        }
        if (plants & WORM_REGISTRY)
            m_machine->AddSystemRegKeys(WORM_RUN_SECTION);
    }

    std::vector<std::string> Arguments() const { return m_arguments; }

private:
    void Write(const fs::path& relative, const std::string& bytes)
    {
        fs::create_directories((m_drive / relative).parent_path());
        WriteWholeFile(m_drive / relative, bytes);
        // A file target is the one file planted.
        if (m_kind == Kind::FILE)
            m_arguments = {"scan", (m_drive / relative).string()};
    }

    Kind m_kind;
    std::unique_ptr<TempMachine> m_machine;
    fs::path m_drive;
    std::vector<std::string> m_arguments;
};

struct VerdictCase {
    const char* name;
    Kind kind;
    unsigned plants;
    std::vector<std::string> options;
    std::string verdict;  // every line of it
    int exitStatus;
    std::string registry;  // the summary's Registry line
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class VerdictTable : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTable, HeadlineCountLinesAndExitStatus)
{
    const VerdictCase& c = GetParam();
    TempFolder home;
    Target target(c.kind, home.Path());
    target.PlantAll(c.plants);
    std::vector<std::string> arguments = target.Arguments();
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    ProgramResult result = RunProgram(arguments, home.Path());

    EXPECT_EQ(VerdictOf(result.out), c.verdict) << result.out << result.err;
    EXPECT_EQ(result.status, c.exitStatus) << result.out << result.err;
    EXPECT_EQ(SummaryField(result.out, "Registry"), c.registry) << result.out;
}

std::string Lines(const std::string& headline, const std::vector<std::string>& counts)
{
    std::string text = headline;
    if (!counts.empty())
        text += "\n";
    for (const std::string& count : counts)
        text += "\n" + count;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, VerdictTable,
    testing::Values(
        // A Wine prefix: the dialog's own words wherever something was deleted or deferred.
        VerdictCase{"PrefixNothingFound", Kind::PREFIX_NT, CLEAN_FILE, {}, CLEAN, 0, "nothing to repair"},
        VerdictCase{"PrefixAllDeletedAtOnce", Kind::PREFIX_NT, INFECTED, {}, RESTART, 1, "nothing to repair"},
        VerdictCase{"PrefixSomeDeferred", Kind::PREFIX_NT, LOCKED, {}, RESTART, 1, "nothing to repair"},
        VerdictCase{"PrefixSomeNotDeleted",
                    Kind::PREFIX_95,
                    INFECTED | LOCKED,
                    {},
                    Lines(RESTART, {ONE_NOT_DELETED}),
                    2,
                    "nothing to repair"},
        VerdictCase{"PrefixNoneDeleted",
                    Kind::PREFIX_95,
                    LOCKED,
                    {},
                    Lines(NOT_CLEANED, {ONE_NOT_DELETED}),
                    2,
                    "nothing to repair"},
        VerdictCase{"PrefixNotExamined",
                    Kind::PREFIX_NT,
                    UNREADABLE,
                    {},
                    Lines(CLEAN, {ONE_NOT_EXAMINED}),
                    2,
                    "nothing to repair"},
        VerdictCase{"PrefixRegistryRepaired", Kind::PREFIX_NT, WORM_REGISTRY, {}, CLEAN, 0, "repaired"},
        VerdictCase{"PrefixReportOnly",
                    Kind::PREFIX_NT,
                    INFECTED | WORM_REGISTRY,
                    {"--report-only"},
                    FOUND,
                    1,
                    "not changed; MSKernel32 present, Win32DLL absent, WIN-BUGSFIX absent"},
        // Our own machine: never started again.
        VerdictCase{"OwnMachineNothingFound", Kind::OWN_MACHINE, CLEAN_FILE, {}, CLEAN, 0, "not present"},
        VerdictCase{"OwnMachineAllDeleted", Kind::OWN_MACHINE, INFECTED, {}, CLEANED, 1, "not present"},
        VerdictCase{"OwnMachineSomeNotDeleted",
                    Kind::OWN_MACHINE,
                    INFECTED | LOCKED,
                    {},
                    Lines(PARTLY, {ONE_NOT_DELETED}),
                    2,
                    "not present"},
        VerdictCase{"OwnMachineNoneDeleted",
                    Kind::OWN_MACHINE,
                    LOCKED,
                    {},
                    Lines(NOT_CLEANED, {ONE_NOT_DELETED}),
                    2,
                    "not present"},
        // An offline installation: not running, so nothing waits for a start.
        VerdictCase{"OfflineNothingFound", Kind::OFFLINE, CLEAN_FILE, {}, INSTALLATION_CLEAN, 0, "nothing to repair"},
        VerdictCase{"OfflineAllDeleted", Kind::OFFLINE, INFECTED, {}, CLEANED, 1, "nothing to repair"},
        VerdictCase{"OfflineNoneDeleted",
                    Kind::OFFLINE,
                    LOCKED,
                    {},
                    Lines(NOT_CLEANED, {ONE_NOT_DELETED}),
                    2,
                    "nothing to repair"},
        VerdictCase{"OfflineNotExamined",
                    Kind::OFFLINE,
                    UNREADABLE,
                    {},
                    Lines(INSTALLATION_CLEAN, {ONE_NOT_EXAMINED}),
                    2,
                    "nothing to repair"},
        VerdictCase{"OfflineReportOnly",
                    Kind::OFFLINE,
                    INFECTED,
                    {"--report-only"},
                    FOUND,
                    1,
                    "not changed; MSKernel32 absent, Win32DLL absent, WIN-BUGSFIX absent"},
        // A folder and a file: no registry, no next start.
        VerdictCase{"FolderNothingFound", Kind::FOLDER, CLEAN_FILE, {}, FILES_CLEAN, 0, "not present"},
        VerdictCase{"FolderAllDeleted", Kind::FOLDER, INFECTED, {}, CLEANED, 1, "not present"},
        VerdictCase{"FolderSomeNotDeleted",
                    Kind::FOLDER,
                    INFECTED | LOCKED,
                    {},
                    Lines(PARTLY, {ONE_NOT_DELETED}),
                    2,
                    "not present"},
        VerdictCase{
            "FolderNoneDeleted", Kind::FOLDER, LOCKED, {}, Lines(NOT_CLEANED, {ONE_NOT_DELETED}), 2, "not present"},
        VerdictCase{"FolderNotExamined",
                    Kind::FOLDER,
                    UNREADABLE,
                    {},
                    Lines(FILES_CLEAN, {ONE_NOT_EXAMINED}),
                    2,
                    "not present"},
        VerdictCase{"FolderReportOnly", Kind::FOLDER, INFECTED, {"--report-only"}, FILES_FOUND, 1, "not present"},
        VerdictCase{"FileNothingFound", Kind::FILE, CLEAN_FILE, {}, FILES_CLEAN, 0, "not present"},
        VerdictCase{"FileDeleted", Kind::FILE, INFECTED, {}, CLEANED, 1, "not present"},
        VerdictCase{"FileNotDeleted", Kind::FILE, LOCKED, {}, Lines(NOT_CLEANED, {ONE_NOT_DELETED}), 2, "not present"}),
    [](const testing::TestParamInfo<VerdictCase>& run) { return std::string(run.param.name); });

}  // namespace
