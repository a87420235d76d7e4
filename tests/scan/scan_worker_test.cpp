// The whole-machine scan, started by pressing Scan on the real dialog: which
// drives are swept, the paths and their order, the status line, the Scan
// button, the verdict, a second scan, and exit in the middle of a sweep.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/deadline.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/scan_session.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

namespace {

const std::string CLEAN = "Dear friend, here is the letter you asked for.\n";
const char* const RESTART_TEXT = "You need to restart you computer in order to complete the disinfection process.";
const char* const CLEAN_TEXT = "No virus found on your computer.";
using Rows = std::vector<std::pair<std::string, std::string>>;

struct Drive {
    char letter;       // lower case
    const char* type;  // the override; "" for none
    bool dangling;     // its link leads nowhere
};

// A file planted for a case, by Windows path ("C:\dir\name").
struct Plant {
    std::string path;
    bool infected;
};

struct Case {
    const char* name;
    const char* typeOfC;
    std::vector<Drive> drives;
    std::vector<Plant> files;
    std::vector<std::string> readOnly;  // files and directories made read-only
    std::vector<std::string> checked;   // every file handed to the check, in order
    std::vector<std::string> stuck;     // infected files whose deletion is deferred
};

// Table rows print as their names in test listings.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Drive C maps to the machine's own C directory and any other letter to a sibling under the root,
// so 'k' becomes Root()/drive_k; Build and LinuxPath both call this, so a drive's link and the
// files planted on it land in the same place.
fs::path DriveDirectory(const TempMachine& machine, char letter)
{
    return letter == 'c' ? machine.DriveC() : machine.Root() / ("drive_" + std::string(1, letter));
}

// The Linux path of "X:\a\b".
fs::path LinuxPath(const TempMachine& machine, const std::string& windowsPath)
{
    // Drops the three characters "X:\" and turns the backslashes into slashes, so "C:\b\d\e.vbs"
    // becomes "b/d/e.vbs"; a path must therefore start with a letter, a colon and a backslash.
    std::string rest = windowsPath.substr(3);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // The letter is lowered because Drive letters are kept in lower case, so "A:\love.vbs"
    // resolves under the directory made for drive 'a'.
    return DriveDirectory(machine, char(std::tolower(windowsPath[0]))) / rest;
}

// Sets C's type, adds the worm's registry keys, adds the extra drives, plants the files and only
// then applies read-only modes, because a directory at 0555 no longer lets files be created in it.
void Build(TempMachine& machine, const Case& c)
{
    machine.SetDriveType('c', c.typeOfC);
    machine.AddSystemRegKeys(WORM_RUN_SECTION);
    for (const Drive& drive : c.drives) {
        fs::path target = DriveDirectory(machine, drive.letter);
        // A dangling drive gets no directory, so the link that AddDrive makes for it leads
        // nowhere.
        if (!drive.dangling)
            fs::create_directories(target);
        machine.AddDrive(drive.letter, target, drive.type);
    }
    for (const Plant& plant : c.files) {
        fs::path file = LinuxPath(machine, plant.path);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << (plant.infected ? InfectedBytes() : CLEAN);
    }
    // A directory at 0555 can still be listed and entered, but entries can no longer be removed
    // from it, so an infected file inside it survives the scan; a file at 0444 in a writable
    // directory can still be unlinked.
    for (const std::string& path : c.readOnly)
        chmod(LinuxPath(machine, path).c_str(), fs::is_directory(LinuxPath(machine, path)) ? 0555 : 0444);
}

// Paths are compared exactly as the table writes them, so only a planted infected file with the
// same spelling counts.
bool IsInfected(const Case& c, const std::string& path)
{
    return std::any_of(c.files.begin(), c.files.end(),
                       [&](const Plant& plant) { return plant.path == path && plant.infected; });
}

// True when every text of seen appears in expected, in the same order.
bool IsOrderedSubsequence(const std::vector<StatusText>& seen, const std::vector<std::string>& expected)
{
    // Each seen text moves the search past its match, so seen texts may skip expected ones but may
    // not go backwards or repeat unless expected repeats them; for example, [Scan files, C:\c.vbs,
    // C:\a.vbs] fails against [Scan files, C:\a.vbs, C:\c.vbs], and an empty seen list passes.
    auto next = expected.begin();
    for (const StatusText& text : seen) {
        next = std::find(next, expected.end(), text.text);
        if (next == expected.end())
            return false;
        ++next;
    }
    return true;
}

// Renders every recorded status text with the state of the Scan button, for the failure message of
// the order check.
std::string Describe(const std::vector<StatusText>& texts)
{
    std::string all;
    for (const StatusText& text : texts)
        all += "[" + text.text + (text.scanEnabled ? "|enabled] " : "|disabled] ");
    return all;
}

class ScanWorkerTest : public ::testing::TestWithParam<Case> {
protected:
    // The worker inherits this thread's rights: read-only directories stay
    // read-only for tests run by root.
    static void SetUpTestSuite()
    {
        PrepareHeadlessProgram();
        DropPermissionOverrides();
    }
};

TEST_P(ScanWorkerTest, SweepsFixedDrivesDepthFirst)
{
    const Case& c = GetParam();
    TempMachine machine{"winxp"};
    Build(machine, c);

    CScannerDlg dlg;
    std::vector<StatusText> texts;
    FinalBox box;
    Rows rows;
    // The status recorder is installed before the scan starts, so the first "Scan files" text is
    // caught as well.
    RunWithDialog(dlg, [&] {
        RecordStatusLine(dlg, &texts);
        box = RunScan(dlg);
        rows = ResultRows(dlg);
    });

    // Each checked path adds one expected status text, and each infected one adds two rows, its
    // detection and then "Deleted"; a stuck file still expects "Deleted", so only the file check
    // at the end tells a deferred deletion apart.
    Rows expectedRows;
    std::vector<std::string> expectedTexts{"Scan files"};
    for (const std::string& path : c.checked) {
        expectedTexts.push_back(path);
        if (IsInfected(c, path)) {
            expectedRows.emplace_back(path, "VBS.LoveLetter.A");
            expectedRows.emplace_back(path, "Deleted");
        }
    }
    expectedTexts.insert(expectedTexts.end(), {"Scan registry", "System scan complete"});
    EXPECT_EQ(rows, expectedRows);

    EXPECT_EQ(box.caption, "Information");
    // The verdict depends only on whether any row is expected: the clean_machine case expects none
    // and so the clean text.
    EXPECT_EQ(box.text, expectedRows.empty() ? CLEAN_TEXT : RESTART_TEXT);
    EXPECT_EQ(box.status, "System scan complete");
    EXPECT_TRUE(box.scanEnabled);
    EXPECT_TRUE(box.scanPressIgnored) << "Scan does nothing while the worker waits on its box";

    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(IsOrderedSubsequence(texts, expectedTexts)) << Describe(texts);
    EXPECT_EQ(texts.back().text, "System scan complete");
    EXPECT_TRUE(texts.back().scanEnabled);
    // Every text before the last must show Scan greyed; only the final "System scan complete" may
    // enable it.
    for (size_t i = 0; i + 1 < texts.size(); i++)
        EXPECT_FALSE(texts[i].scanEnabled) << "Scan is grey while \"" << texts[i].text << "\" shows";

    // A planted file must be gone exactly when it is infected, checked and not stuck: B:\love.vbs
    // stays because the floppy is never swept, and C:\rodir\love.vbs stays because its directory
    // is read-only.
    for (const Plant& plant : c.files) {
        bool checked = std::find(c.checked.begin(), c.checked.end(), plant.path) != c.checked.end();
        bool stuck = std::find(c.stuck.begin(), c.stuck.end(), plant.path) != c.stuck.end();
        EXPECT_EQ(fs::exists(LinuxPath(machine, plant.path)), !(plant.infected && checked && !stuck)) << plant.path;
    }
    // The MSKernel32 value planted by Build must be gone after every case, including the one where
    // no drive is swept.
    EXPECT_EQ(machine.SystemReg().find("MSKernel32"), std::string::npos) << "the registry repair ran";
}

// Only drives of type "hd" whose link leads somewhere are swept, in letter order: A, C and Z in
// the first case, K being dangling; within a drive the expected order follows the names, with a
// directory's whole contents taking the directory's place, so "C:\b\z.txt" comes before "C:\c.vbs"
// and "docs\note.txt" before "letter.txt".
INSTANTIATE_TEST_SUITE_P(Machines, ScanWorkerTest,
                         ::testing::Values(Case{"fixed_drives_in_letter_order_others_skipped",
                                                "hd",
                                                {{'a', "hd", false},
                                                 {'b', "floppy", false},
                                                 {'d', "cdrom", false},
                                                 {'e', "network", false},
                                                 {'f', "ramdisk", false},
                                                 {'k', "hd", true},
                                                 {'z', "hd", false}},
                                                {{"A:\\love.vbs", true},
                                                 {"B:\\love.vbs", true},
                                                 {"C:\\love.vbs", true},
                                                 {"D:\\love.vbs", true},
                                                 {"E:\\love.vbs", true},
                                                 {"F:\\love.vbs", true},
                                                 {"Z:\\love.vbs", true}},
                                                {},
                                                {"A:\\love.vbs", "C:\\love.vbs", "Z:\\love.vbs"},
                                                {}},
                                           Case{
                                               "no_fixed_drive_examines_nothing_and_still_repairs",
                                               "network",
                                               {{'a', "floppy", false}, {'d', "cdrom", false}},
                                               {{"A:\\love.vbs", true}, {"C:\\love.vbs", true}, {"D:\\love.vbs", true}},
                                               {},
                                               {},
                                               {}},
                                           Case{"paths_are_full_and_the_sweep_is_depth_first",
                                                "hd",
                                                {},
                                                {{"C:\\a.vbs", true},
                                                 {"C:\\b\\c.vbs", true},
                                                 {"C:\\b\\d\\e.vbs", true},
                                                 {"C:\\b\\z.txt", false},
                                                 {"C:\\c.vbs", true},
                                                 {"C:\\b\\d\\f\\g\\h.txt", false}},
                                                {},
                                                {"C:\\a.vbs", "C:\\b\\c.vbs", "C:\\b\\d\\e.vbs",
                                                 "C:\\b\\d\\f\\g\\h.txt", "C:\\b\\z.txt", "C:\\c.vbs"},
                                                {}},
                                           Case{"clean_machine_gets_the_clean_verdict",
                                                "hd",
                                                {},
                                                {{"C:\\letter.txt", false}, {"C:\\docs\\note.txt", false}},
                                                {},
                                                {"C:\\docs\\note.txt", "C:\\letter.txt"},
                                                {}},
                                           Case{"hidden_and_read_only_entries_are_examined",
                                                "hd",
                                                {},
                                                {{"C:\\.hidden.vbs", true},
                                                 {"C:\\.secret\\love.vbs", true},
                                                 {"C:\\ro.vbs", true},
                                                 {"C:\\rodir\\love.vbs", true},
                                                 {"C:\\rodir\\ok.txt", false}},
                                                {"C:\\ro.vbs", "C:\\rodir"},
                                                {"C:\\.hidden.vbs", "C:\\.secret\\love.vbs", "C:\\ro.vbs",
                                                 "C:\\rodir\\love.vbs", "C:\\rodir\\ok.txt"},
                                                {"C:\\rodir\\love.vbs"}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class ScanAgainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareHeadlessProgram();
        DropPermissionOverrides();
    }
};

// The first scan deletes first.vbs, so the second finds only the two new files; its rows go above
// the first scan's, and m_nRow is 4 and m_nInfected is 2, the second scan's own numbers, although
// the list holds six rows.
TEST_F(ScanAgainTest, SecondScanInsertsItsRowsAboveTheFirst)
{
    TempMachine machine{"winxp"};
    machine.WriteFile("first.vbs", InfectedBytes());
    CScannerDlg dlg;
    Rows rows;
    FinalBox first, second;
    RunWithDialog(dlg, [&] {
        first = RunScan(dlg);
        // Written between the scans, after the first verdict was answered, so only the second
        // sweep can see them.
        machine.WriteFile("again/one.vbs", InfectedBytes());
        machine.WriteFile("again/two.vbs", InfectedBytes());
        second = RunScan(dlg);
        rows = ResultRows(dlg);
    });
    EXPECT_EQ(first.text, RESTART_TEXT);
    EXPECT_EQ(second.text, RESTART_TEXT);
    EXPECT_EQ(rows, (Rows{{"C:\\again\\one.vbs", "VBS.LoveLetter.A"},
                          {"C:\\again\\one.vbs", "Deleted"},
                          {"C:\\again\\two.vbs", "VBS.LoveLetter.A"},
                          {"C:\\again\\two.vbs", "Deleted"},
                          {"C:\\first.vbs", "VBS.LoveLetter.A"},
                          {"C:\\first.vbs", "Deleted"}}));
    EXPECT_EQ(dlg.m_nRow, 4);
    EXPECT_EQ(dlg.m_scan.m_nInfected, 2);
}

// Four rows mean exactly two scans: the one started by the first press and the one started by
// RunScan; if the second press had also started a scan, its sweep would have added two more.
TEST_F(ScanAgainTest, SecondPressWhileTheWorkerStartsIsIgnored)
{
    TempMachine machine{"winxp"};
    // A file that cannot be deleted gives rows on every sweep that reaches it.
    machine.WriteFile("locked/love.vbs", InfectedBytes());
    // Without write access to its directory the file cannot be deleted, so each sweep finds it
    // again and adds its detection and removal rows.
    chmod((machine.DriveC() / "locked").c_str(), 0555);
    CScannerDlg dlg;
    Rows rows;
    RunWithDialog(dlg, [&] {
        // Both presses are handled before the worker can report anything.
        OnDialogThread(dlg, [&] {
            dlg.SendMessage(win::WM_COMMAND, win::IDOK, 0);
            dlg.SendMessage(win::WM_COMMAND, win::IDOK, 0);
            return LRESULT(0);
        });
        AnswerFinalBox(dlg);
        RunScan(dlg);
        rows = ResultRows(dlg);
    });
    EXPECT_EQ(rows.size(), 4u) << "two scans, one after the other, two rows each";
}

// Exit confirmed while the sweep runs, once the first `after` infected files
// of the sweep are gone (-1: at the first status text).
struct CancelCase {
    // after is counted from one, so a value of 7 waits until infected[6], the seventh infected
    // file in sweep order, is gone.
    const char* name;
    int after;
};

// Table rows print as their names in test listings.
void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanCancelTest : public ::testing::TestWithParam<CancelCase> {
protected:
    static void SetUpTestSuite() { PrepareHeadlessProgram(); }
};

TEST_P(ScanCancelTest, ExitStopsTheSweepAndReportsNothing)
{
    const CancelCase& c = GetParam();
    TempMachine machine{"winxp"};
    machine.AddSystemRegKeys(WORM_RUN_SECTION);
    // Infected files in sweep order, each followed by many clean ones, so that
    // the sweep goes on well after the exit is confirmed.
    constexpr int DIRECTORIES = 40;
    // 40 directories of 300 clean files each give 12000 clean files; "dir%02d" keeps the
    // directories in numeric order ("dir05" before "dir10"), and "a-love.vbs" sorts before every
    // "clean…" name, so each directory's infected file is examined first.
    constexpr int CLEAN_PER_DIRECTORY = 300;
    std::vector<fs::path> infected;
    for (int d = 0; d < DIRECTORIES; d++) {
        char name[16];
        std::snprintf(name, sizeof name, "dir%02d", d);
        infected.push_back(machine.WriteFile(std::string(name) + "/a-love.vbs", InfectedBytes()));
        for (int f = 0; f < CLEAN_PER_DIRECTORY; f++)
            std::ofstream(machine.DriveC() / name / ("clean" + std::to_string(f) + ".txt"));
    }
    // Counts the planted infected files that no longer exist, which is how many the sweep has
    // deleted so far.
    auto deletedCount = [&] {
        return int(std::count_if(infected.begin(), infected.end(), [](const fs::path& p) { return !fs::exists(p); }));
    };

    std::vector<StatusText> texts;
    std::promise<void> exitConfirmed;
    int deletedWhenDialogEnded = 0;
    {
        CScannerDlg dlg;
        bool asked = false;
        RunWithDialog(dlg, [&] {
            RecordStatusLine(dlg, &texts, [&](const std::string&) {
                // The guard confirms the exit only once; with after at -1 it fires on the first
                // status text, otherwise on the first text seen after infected[after - 1] is gone.
                if (!asked && (c.after < 0 || !fs::exists(infected[c.after - 1]))) {
                    asked = true;
                    ConfirmExitSoon(dlg);
                }
            });
            ASSERT_TRUE(PressScan(dlg));
            // The dialog's thread ends the dialog; wait until it has.
            win::HWND hwnd = dlg.m_hWnd;
            WaitUntil([hwnd] { return !win::IsWindow(hwnd); }, "the dialog to end after the exit was confirmed");
        });
        // Taken before the dialog's destructor waits for the worker, so any deletion the worker
        // finishes later shows up only in the second count.
        deletedWhenDialogEnded = deletedCount();
        EXPECT_TRUE(dlg.m_scan.m_bCancel);
    }  // the destructor waits for the worker
    int deleted = deletedCount();

    // With after at 7, at least 7 files must be gone; at most one more than when the dialog ended,
    // and fewer than 40 proves the exit really cut the sweep short.
    EXPECT_GE(deleted, std::max(c.after, 0));
    EXPECT_LE(deleted, deletedWhenDialogEnded + 1) << "only the file in hand is finished after the exit";
    ASSERT_LT(deleted, DIRECTORIES) << "the exit came after the sweep had ended; the tree is too small";
    // Deletions must form a prefix of the sweep order: with 7 deleted, infected[0] to infected[6]
    // are gone and infected[7] to infected[39] remain.
    for (int i = 0; i < DIRECTORIES; i++)
        EXPECT_EQ(fs::exists(infected[i]), i >= deleted) << "files go in sweep order: " << infected[i];
    // The planted MSKernel32 value must still be there, because the sweep never reached the
    // registry step.
    EXPECT_NE(machine.SystemReg().find("MSKernel32"), std::string::npos) << "no registry repair after an exit";
    for (const StatusText& text : texts) {
        EXPECT_NE(text.text, "Scan registry");
        EXPECT_NE(text.text, "System scan complete");
    }
}

INSTANTIATE_TEST_SUITE_P(Points, ScanCancelTest,
                         ::testing::Values(CancelCase{"before_the_first_file", -1},
                                           CancelCase{"after_the_first_infected_file", 1},
                                           CancelCase{"after_seven_infected_files", 7},
                                           CancelCase{"after_twenty_infected_files", 20}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
