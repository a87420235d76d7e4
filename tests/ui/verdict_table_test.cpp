// The verdict table: every kind of target by every outcome, through the
// command line. The first line of the verdict is true for the target (a
// restart only where a next start exists and something was deleted or
// deferred), a line follows for each kind of thing not done, and the exit
// status and the registry line agree.
#include <signal.h>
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

// The headline expected where the target has a next start and something was deleted or deferred.
const char* const RESTART = "You need to restart you computer in order to complete the disinfection process.";
const char* const CLEAN = "No virus found on your computer.";
const char* const INSTALLATION_CLEAN = "No virus found on the Windows installation.";
const char* const FILES_CLEAN = "No virus found in the files scanned.";
const char* const CLEANED = "Infected files were found and deleted.";
const char* const PARTLY = "Infected files were found; some of them could not be deleted.";
const char* const NOT_CLEANED = "Infected files were found but could not be deleted.";
const char* const FOUND = "Infected files were found. Nothing was deleted or repaired: the scan only examined.";
const char* const FILES_FOUND = "Infected files were found. Nothing was deleted: the scan only examined.";
const char* const MOVED = "Infected files were found and moved to quarantine.";
const char* const PARTLY_MOVED = "Infected files were found; some of them could not be moved to quarantine.";
const char* const NOTHING_EXAMINED = "No file was examined.";
const char* const INTERRUPTED = "The scan was interrupted: what is above covers the files examined so far.";
// The count lines; Lines puts them after a blank line below the headline.
const char* const ONE_NOT_DELETED = "1 infected file could not be deleted.";
const char* const ONE_NOT_EXAMINED = "1 file or folder could not be examined.";
const char* const NOT_OPENED = "Some of the files and folders named could not be opened.";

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
    // Each kind makes its drive folder and the arguments that scan it; a FILE target has no
    // arguments until Write plants its file.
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
            // The relative link resolves from dosdevices up to root/drive_c.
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

    // Plants are made in this order; for a FILE target, each Write replaces the arguments, so the
    // last file written is the one scanned, for example locked/love.vbs for LOCKED.
    void PlantAll(unsigned plants)
    {
        if (plants & CLEAN_FILE)
            Write("letter.txt", "Dear friend");
        if (plants & INFECTED)
            Write("love.vbs", InfectedBytes());
        if (plants & LOCKED) {
            Write("locked/love.vbs", InfectedBytes());
            // Removing the owner's write permission on the folder keeps its file from being
            // deleted.
            fs::permissions(m_drive / "locked", fs::perms::owner_write, fs::perm_options::remove);
            if (m_kind == Kind::PREFIX_95)
                fs::permissions(m_drive / "windows", fs::perms::owner_write, fs::perm_options::remove);
        }
        if (plants & UNREADABLE) {
            Write("secret/love.vbs", InfectedBytes());
            // With no permissions at all, the folder can be neither listed nor entered.
            fs::permissions(m_drive / "secret", fs::perms::none);
        }
        // Only the prefix kinds create m_machine, so this bit belongs only with PREFIX_NT or
        // PREFIX_95.
        if (plants & WORM_REGISTRY)
            m_machine->AddSystemRegKeys(WORM_RUN_SECTION);
    }

    // Returned by value, so a test can append its options to the copy.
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
    // Compared with the whole verdict as VerdictOf extracts it from standard output, count lines
    // included.
    std::string verdict;  // every line of it
    int exitStatus;
    std::string registry;  // the summary's Registry line
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class VerdictTable : public testing::TestWithParam<VerdictCase> {};

// Each case plants into a fresh home, runs the program with that home and checks the verdict, the
// exit status and the summary's Registry line.
TEST_P(VerdictTable, HeadlineCountLinesAndExitStatus)
{
    const VerdictCase& c = GetParam();
    TempFolder home;
    Target target(c.kind, home.Path());
    target.PlantAll(c.plants);
    std::vector<std::string> arguments = target.Arguments();
    // The case's options come after the target's arguments.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    ProgramResult result = RunProgram(arguments, home.Path());

    EXPECT_EQ(VerdictOf(result.out), c.verdict) << result.out << result.err;
    EXPECT_EQ(result.status, c.exitStatus) << result.out << result.err;
    EXPECT_EQ(SummaryField(result.out, "Registry"), c.registry) << result.out;
}

// Builds the expected verdict: the headline, then a blank line, then one line per count.
// Lines(RESTART, {ONE_NOT_DELETED}) gives RESTART, "\n\n", then the count line; with no counts,
// the headline comes back alone.
std::string Lines(const std::string& headline, const std::vector<std::string>& counts)
{
    std::string text = headline;
    if (!counts.empty())
        text += "\n";
    for (const std::string& count : counts)
        text += "\n" + count;
    return text;
}

// In this table the exit status is 0 when nothing infected was found and everything was examined,
// 1 when infected files were found and nothing was left over, and 2 whenever a count line follows
// the headline.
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
                    Lines(NOTHING_EXAMINED, {ONE_NOT_EXAMINED}),
                    2,
                    "not present"},
        VerdictCase{"FolderReportOnly", Kind::FOLDER, INFECTED, {"--report-only"}, FILES_FOUND, 1, "not present"},
        VerdictCase{"FileNothingFound", Kind::FILE, CLEAN_FILE, {}, FILES_CLEAN, 0, "not present"},
        VerdictCase{"FileDeleted", Kind::FILE, INFECTED, {}, CLEANED, 1, "not present"},
        VerdictCase{"FileNotDeleted", Kind::FILE, LOCKED, {}, Lines(NOT_CLEANED, {ONE_NOT_DELETED}), 2, "not present"}),
    [](const testing::TestParamInfo<VerdictCase>& run) { return std::string(run.param.name); });

// ---------------------------------------------------------------------------
// Many paths, named or listed: one verdict from the counts of them all,
// whatever each path came to and in whatever order.

enum class Item {
    DELETED,      // an infected file that can be deleted
    NOT_DELETED,  // an infected file in a folder that cannot be written
    UNREADABLE,   // a file that cannot be read
    CLEAN_ONE,    // a clean file
    FIFO,         // a FIFO: not a regular file
    MISSING,      // a path with nothing there
    EMPTY,        // a folder with nothing in it
    BULK          // a folder of many files, for an interrupt to land in
};

// One case: the items, made in order as the i-th path, the extra options, whether the paths arrive
// on standard input, and the expected verdict and status.
struct ManyPathsCase {
    const char* name;
    std::vector<Item> items;
    std::vector<std::string> options;  // "HOME/" starts a path in the test's folder
    bool bListed;                      // named in a list on standard input, not as arguments
    std::string verdict;
    int exitStatus;
};

void PrintTo(const ManyPathsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Makes the item as the i-th path of home; its path.
fs::path MakeItem(Item item, int i, const fs::path& home)
{
    // Each item gets a folder of its own, so a permission taken from one item never touches
    // another; a MISSING item gets the folder but no file.
    fs::path folder = home / ("item" + std::to_string(i));
    fs::create_directories(folder);
    fs::path file = folder / "love.vbs";
    switch (item) {
    case Item::DELETED:
    case Item::NOT_DELETED:
        WriteWholeFile(file, InfectedBytes());
        if (item == Item::NOT_DELETED)
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
        return file;
    case Item::UNREADABLE:
        WriteWholeFile(file, InfectedBytes());
        fs::permissions(file, fs::perms::none);
        return file;
    case Item::CLEAN_ONE:
        WriteWholeFile(file, "Dear friend");
        return file;
    case Item::FIFO:
        // mkfifo returns 0 on success; EXPECT is used instead of ASSERT because this function
        // returns a value.
        EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
        return file;
    case Item::MISSING:
        return file;
    case Item::EMPTY:
        return folder;
    case Item::BULK: {
        // Hard links to a few files, each with a whole head to read.
        constexpr int BULK_FILES = 100000;
        constexpr int LINKS_PER_FILE = 50000;
        fs::path head;
        for (int n = 0; n < BULK_FILES; ++n) {
            if (n % LINKS_PER_FILE == 0)
                WriteWholeFile(head = folder / std::to_string(n), std::string(32768, 'x'));
            else
                fs::create_hard_link(head, folder / std::to_string(n));
        }
        return folder;
    }
    }
    // Reached by no Item value; it gives the function a return after the switch.
    return file;
}

class ManyPathsVerdict : public testing::TestWithParam<ManyPathsCase> {};

TEST_P(ManyPathsVerdict, ComesFromTheSummedCounts)
{
    const ManyPathsCase& c = GetParam();
    TempFolder home;
    std::vector<std::string> arguments = {"scan"};
    for (const std::string& option : c.options)
        arguments.push_back(option.starts_with("HOME/") ? (home.Path() / option.substr(5)).string() : option);
    std::string list;
    for (std::size_t i = 0; i < c.items.size(); ++i)
        list += MakeItem(c.items[i], static_cast<int>(i), home.Path()).string() + "\n";
    fs::path input;
    if (c.bListed) {
        input = home.Path() / "list";
        WriteWholeFile(input, list);
        // The list file is passed as the program's standard input below, and "-" names that input.
        arguments.insert(arguments.end(), {"--file-list", "-"});
    } else {
        // end is set inside the substr call, and every path ends in a newline, so each find
        // succeeds. For "a\nb\n", at 0 gives end 1 and "a", at 2 gives end 3 and "b", and at 4
        // equals the size and stops; an empty list adds nothing.
        for (std::size_t at = 0, end; at < list.size(); at = end + 1)
            arguments.push_back(list.substr(at, (end = list.find('\n', at)) - at));
    }

    ProgramRun run(arguments, home.Path(), {}, input);
    // Only the interrupted case matches: it waits until one deletion has been reported, then sends
    // SIGINT while the bulk folder is still being read.
    if (c.exitStatus == 128 + SIGINT) {
        ASSERT_TRUE(run.WaitForOutput(": Deleted\n"));
        run.Signal(SIGINT);
    }
    // Waits for the program to end and collects its output and exit status.
    ProgramResult result = run.Finish();

    EXPECT_EQ(VerdictOf(result.out), c.verdict) << result.out << result.err;
    EXPECT_EQ(result.status, c.exitStatus) << result.out << result.err;
}

// Apart from EmptyFolders, every case here with a status of 2 has count lines in its verdict; an
// interrupt ends with 128 plus the signal's number and only the interrupted headline.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ManyPathsVerdict,
    testing::Values(
        ManyPathsCase{"ListedTwoDeletedOneUnreadable",
                      {Item::DELETED, Item::DELETED, Item::UNREADABLE},
                      {},
                      true,
                      Lines(CLEANED, {ONE_NOT_EXAMINED}),
                      2},
        ManyPathsCase{"CleanThenDeleted", {Item::CLEAN_ONE, Item::DELETED}, {}, false, CLEANED, 1},
        ManyPathsCase{"AllClean", {Item::CLEAN_ONE, Item::CLEAN_ONE}, {}, true, FILES_CLEAN, 0},
        ManyPathsCase{
            "DeletedAndNotDeleted", {Item::DELETED, Item::NOT_DELETED}, {}, false, Lines(PARTLY, {ONE_NOT_DELETED}), 2},
        ManyPathsCase{"DeletedAndAFifo", {Item::FIFO, Item::DELETED}, {}, false, Lines(CLEANED, {ONE_NOT_EXAMINED}), 2},
        ManyPathsCase{"NotDeletedAndUnreadable",
                      {Item::NOT_DELETED, Item::UNREADABLE, Item::CLEAN_ONE},
                      {},
                      true,
                      Lines(NOT_CLEANED, {ONE_NOT_DELETED, ONE_NOT_EXAMINED}),
                      2},
        ManyPathsCase{"CleanAndUnreadable",
                      {Item::CLEAN_ONE, Item::UNREADABLE},
                      {},
                      false,
                      Lines(FILES_CLEAN, {ONE_NOT_EXAMINED}),
                      2},
        ManyPathsCase{"ReportOnlyFoundAndUnreadable",
                      {Item::DELETED, Item::UNREADABLE, Item::CLEAN_ONE},
                      {"--report-only"},
                      true,
                      Lines(FILES_FOUND, {ONE_NOT_EXAMINED}),
                      2},
        ManyPathsCase{"ReportOnlyFound", {Item::CLEAN_ONE, Item::DELETED}, {"--report-only"}, false, FILES_FOUND, 1},
        ManyPathsCase{"MovedAndAFifo",
                      {Item::DELETED, Item::DELETED, Item::FIFO},
                      {"--move", "HOME/quarantine"},
                      true,
                      Lines(MOVED, {ONE_NOT_EXAMINED}),
                      2},
        ManyPathsCase{"MovedAndNotMoved",
                      {Item::DELETED, Item::NOT_DELETED},
                      {"--move", "HOME/quarantine"},
                      false,
                      Lines(PARTLY_MOVED, {ONE_NOT_DELETED}),
                      2},
        ManyPathsCase{"DeletedAndMissing", {Item::MISSING, Item::DELETED}, {}, false, Lines(CLEANED, {NOT_OPENED}), 2},
        ManyPathsCase{"AllExcluded",
                      {Item::CLEAN_ONE, Item::DELETED},
                      {"--exclude", "*"},
                      false,
                      Lines(NOTHING_EXAMINED, {"2 files or folders were excluded."}),
                      2},
        ManyPathsCase{"EmptyFolders",
                      {Item::EMPTY, Item::EMPTY},
                      {},
                      false,
                      "No file was examined: the folders named hold no file to examine.",
                      2},
        ManyPathsCase{"OnlyAFifo", {Item::FIFO}, {}, false, Lines(NOTHING_EXAMINED, {ONE_NOT_EXAMINED}), 2},
        ManyPathsCase{"Interrupted",
                      {Item::DELETED, Item::NOT_DELETED, Item::BULK, Item::CLEAN_ONE},
                      {},
                      false,
                      INTERRUPTED,
                      128 + SIGINT}),
    [](const testing::TestParamInfo<ManyPathsCase>& run) { return std::string(run.param.name); });

}  // namespace
