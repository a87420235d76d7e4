// The final box and the rows of whole scans that could not do everything:
// files that cannot be deleted, deferred or not; files and folders that
// cannot be examined; a registry that refuses its repair. When all went well
// the box is exactly the plain verdict.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/scan_session.h"
#include "tests/support/temp_machine.h"
#include "tests/support/wine_server_lock.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

namespace {

// The text expected whenever a file was deleted or its deletion deferred on a recorded Wine
// prefix, winxp or win98 alike; on the default machine a plain deletion gives its own text
// instead.
const char* const RESTART = "You need to restart you computer in order to complete the disinfection process.";
// The plain verdict of a scan that found nothing; a case that could not examine something or
// repair the registry appends its lines to it after a blank line.
const char* const CLEAN = "No virus found on your computer.";
// Where nothing was deleted or deferred, no restart would change anything.
const char* const NOT_CLEANED = "Infected files were found but could not be deleted.";
// Appended after a blank line when it is the only extra line, or on the line after the count of
// undeleted files when both apply.
const char* const REGISTRY_BUSY =
    "The registry could not be repaired: a Windows program is running on this machine. "
    "Close it and scan again.";
// The Windows path of the file PlantStuck writes, as the result rows name it.
const char* const LOVE = "C:\\stuck\\love.vbs";

using Rows = std::vector<std::pair<std::string, std::string>>;

// The main dialog, keeping the flags of the box it was asked to show.
class CVerdictDlg : public CScannerDlg {
public:
    // Keeps nType before handing the box on, so the test can check the icon and button flags the
    // scan asked for.
    int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override
    {
        m_nBoxType = nType;
        return CScannerDlg::ShowMessage(lpszText, lpszCaption, nType);
    }
    // Zero until a box is shown; the test compares it with MB_OK and exactly one icon flag.
    UINT m_nBoxType = 0;
};

// What a build step works on: the machine of the test and, for cases that hold the prefix, the
// Wine server lock, kept here so it lives until the test body returns.
struct Machine {
    // A reference; the TempMachine is owned by the test body.
    TempMachine& temp;
    std::unique_ptr<WineServerLock> server;
};

struct Case {
    const char* name;
    const char* kind;  // the Windows version the machine records
    // Runs before the dialog opens, on the machine the test has just made.
    std::function<void(Machine&)> build;
    // Compared, in order, with the dialog's result rows: a path, then what was found or done with
    // it.
    Rows rows;
    std::string text;
    // True when the box must carry the exclamation icon rather than the information icon.
    bool exclamation;
    std::function<void(Machine&)> check = nullptr;  // what else must hold after the scan
};

// Lets gtest name a failing parameter by its case name instead of printing its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// An infected file in a read-only folder: it cannot be deleted at once.
void PlantStuck(Machine& m)
{
    m.temp.WriteFile("stuck/love.vbs", InfectedBytes());
    // The owner may list and read the folder but not write it, so removing the file fails; this
    // only holds for root because the suite drops the permission overrides first.
    fs::permissions(m.temp.DriveC() / "stuck", fs::perms::owner_read | fs::perms::owner_exec);
}

// A file outside the machine that a link planted in the Windows folder
// points at; writing wininit.ini must never reach it.
const char* const OUTSIDE_TEXT = "not yours to write\n";

// Turns windows\wininit.ini, where a win98 machine's deferred deletion is written, into a link to
// a file outside drive C; the case then expects the file not deleted and outside.txt unchanged.
void PlantWininitLink(Machine& m)
{
    PlantStuck(m);
    std::ofstream(m.temp.Root() / "outside.txt") << OUTSIDE_TEXT;
    fs::create_symlink(m.temp.Root() / "outside.txt", m.temp.DriveC() / "windows" / "wininit.ini");
}

// Moves the real Windows folder aside and puts a link to an empty folder in its place; the case's
// check requires that nothing was written through the link.
void PlantWindowsFolderLink(Machine& m)
{
    PlantStuck(m);
    fs::create_directories(m.temp.Root() / "elsewhere");
    fs::rename(m.temp.DriveC() / "windows", m.temp.Root() / "windows.real");
    fs::create_directory_symlink(m.temp.Root() / "elsewhere", m.temp.DriveC() / "windows");
}

// Plants keys under the worm's run section and takes the Wine server lock on the root, so
// repairing those keys is refused and the box gains REGISTRY_BUSY.
void HoldByWineServer(Machine& m)
{
    m.temp.AddSystemRegKeys(WORM_RUN_SECTION);
    m.server = std::make_unique<WineServerLock>(m.temp.Root());
    m.server->Take();
}

// A stuck file whose deletion was deferred: first the detection row, then the outcome row.
const Rows STUCK_DELETED = {{LOVE, "VBS.LoveLetter.A"}, {LOVE, "Deleted"}};
// The same file when its deletion was neither done nor deferred.
const Rows STUCK_NOT_DELETED = {{LOVE, "VBS.LoveLetter.A"}, {LOVE, "Not deleted"}};

class VerdictTest : public ::testing::TestWithParam<Case> {
protected:
    // Runs once before every case; threads started later, such as the one RunWithDialog starts,
    // inherit the dropped capabilities of this thread.
    static void SetUpTestSuite()
    {
        PrepareHeadlessProgram();
        DropPermissionOverrides();
    }
};

TEST_P(VerdictTest, BoxAndRowsTellWhatWasNotDone)
{
    const Case& c = GetParam();
    // kind alone separates cases that otherwise build the same machine, such as the winxp and
    // win98 deferrals.
    TempMachine temp(c.kind);
    Machine machine{temp, nullptr};
    // Built before the dialog exists, so the scan sees the finished machine.
    c.build(machine);

    CVerdictDlg dlg;
    FinalBox box;
    Rows rows;
    // RunScan and ResultRows run on the second thread while DoModal holds this one; box and rows
    // are read only after RunWithDialog has joined that thread.
    RunWithDialog(dlg, [&] {
        box = RunScan(dlg);
        rows = ResultRows(dlg);
    });
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(box.caption, "Information");
    EXPECT_EQ(box.text, c.text);
    // Exactly one icon together with OK; any further flag makes this fail.
    EXPECT_EQ(dlg.m_nBoxType, (c.exclamation ? win::MB_ICONEXCLAMATION : win::MB_ICONINFORMATION) | win::MB_OK);
    if (c.check)
        c.check(machine);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, VerdictTest,
    ::testing::Values(
        Case{"all_clean", "winxp", [](Machine& m) { m.temp.WriteFile("letter.txt", "Dear friend"); }, {}, CLEAN, false},
        Case{"infected_and_deleted",
             "winxp",
             [](Machine& m) { m.temp.WriteFile("love.vbs", InfectedBytes()); },
             {{"C:\\love.vbs", "VBS.LoveLetter.A"}, {"C:\\love.vbs", "Deleted"}},
             RESTART,
             false},
        Case{"undeletable_deferred_on_a_wine_prefix_nt", "winxp", PlantStuck, STUCK_DELETED, RESTART, false},
        Case{"undeletable_deferred_on_a_wine_prefix_95", "win98", PlantStuck, STUCK_DELETED, RESTART, false},
        Case{"deleted_on_the_default_machine",
             "winxp",
             [](Machine& m) {
                 m.temp.WriteFile("love.vbs", InfectedBytes());
                 // Opens the root as a prefix and makes it the machine in use; here a deleted file
                 // asks for no restart.
                 win::machine::Use(win::machine::Machine::OpenPrefix(m.temp.Root(), false));
             },
             {{"C:\\love.vbs", "VBS.LoveLetter.A"}, {"C:\\love.vbs", "Deleted"}},
             "Infected files were found and deleted.",
             false},
        Case{"undeletable_on_the_default_machine", "winxp",
             [](Machine& m) {
                 PlantStuck(m);
                 // With the machine opened this way nothing is deferred, so the stuck file counts
                 // as not deleted.
                 win::machine::Use(win::machine::Machine::OpenPrefix(m.temp.Root(), false));
             },
             STUCK_NOT_DELETED, std::string(NOT_CLEANED) + "\n\n1 infected file could not be deleted.", true},
        Case{"undeletable_on_the_default_machine_95", "win98",
             [](Machine& m) {
                 PlantStuck(m);
                 win::machine::Use(win::machine::Machine::OpenPrefix(m.temp.Root(), false));
             },
             STUCK_NOT_DELETED, std::string(NOT_CLEANED) + "\n\n1 infected file could not be deleted.", true},
        Case{"undeletable_while_a_wine_server_holds_the_prefix", "winxp",
             [](Machine& m) {
                 PlantStuck(m);
                 // Both failures at once: the registry line follows the file count on the next
                 // line.
                 HoldByWineServer(m);
             },
             STUCK_NOT_DELETED,
             std::string(NOT_CLEANED) + "\n\n1 infected file could not be deleted.\n" + REGISTRY_BUSY, true},
        Case{"unreadable_file_and_unlistable_folder",
             "winxp",
             [](Machine& m) {
                 // With no permissions the file cannot be read, the first of the two entries not
                 // examined.
                 fs::permissions(m.temp.WriteFile("secret.txt", "x"), fs::perms::none);
                 m.temp.WriteFile("closed/inside.vbs", InfectedBytes());
                 // The folder cannot be listed, so the infected file inside is never seen: no
                 // rows, and the box still begins with CLEAN.
                 fs::permissions(m.temp.DriveC() / "closed", fs::perms::none);
             },
             {},
             std::string(CLEAN) + "\n\n2 files or folders could not be examined.",
             true},
        Case{"registry_refused", "winxp", HoldByWineServer, {}, std::string(CLEAN) + "\n\n" + REGISTRY_BUSY, true},
        Case{"wininit_ini_is_a_link", "win98", PlantWininitLink, STUCK_NOT_DELETED,
             std::string(NOT_CLEANED) + "\n\n1 infected file could not be deleted.", true,
             [](Machine& m) { EXPECT_EQ(ReadWholeFile(m.temp.Root() / "outside.txt"), OUTSIDE_TEXT); }},
        Case{"windows_folder_is_a_link", "win98", PlantWindowsFolderLink, STUCK_NOT_DELETED,
             std::string(NOT_CLEANED) + "\n\n1 infected file could not be deleted.", true,
             [](Machine& m) { EXPECT_TRUE(fs::is_empty(m.temp.Root() / "elsewhere")); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
