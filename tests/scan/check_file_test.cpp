// The file check on a real machine root: rows, counts, the file removed or
// kept, and the deferred deletion recorded for the next start of Windows.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel32/fileapi.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

namespace {

struct Row {
    std::string file;
    std::string status;
    bool operator==(const Row&) const = default;
};

struct Outcome {
    std::vector<Row> rows;
    std::string status;
    int infected = 0;
    int nextRow = 0;
};

// A file planted on drive C: for a case.
struct Plant {
    std::string path;  // below C:, '/' separated
    std::string bytes;
    bool readOnly = false;
    bool fifo = false;
};

struct Case {
    const char* name;
    const char* kind;  // "win98" or "winxp"
    std::vector<Plant> files;
    std::string wininitBefore;  // written first when not empty
    std::vector<Row> rows;      // "%s" in file stands for the long path, "%8.3" for its short form
    int infected;
    std::vector<bool> stillThere;
    std::vector<bool> deferred;  // the file is expected in wininit.ini or the pending value
};

// Table rows print as their names in test listings.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Turns a '/'-separated path below drive C: into a Windows path; for example "letters/clean.txt"
// becomes "C:\letters\clean.txt".
std::string WindowsPath(const std::string& relative)
{
    std::string path = "C:\\" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Taken right after planting, while the file exists; the result gives the NUL= entries expected in
// wininit.ini. The returned length sets the string size, so a return of 0 gives an empty string.
std::string ShortPath(const std::string& windowsPath)
{
    char buffer[1024];
    DWORD length = win::GetShortPathNameA(windowsPath.c_str(), buffer, sizeof buffer);
    return std::string(buffer, length);
}

// Runs every check inside RunWithDialog, with the global dialog pointer set to this dialog. The
// list rows and status text are read through OnDialogThread. The counters are read afterwards.
Outcome CheckAll(CScannerDlg& dlg, const std::vector<std::string>& paths)
{
    Outcome outcome;
    RunWithDialog(dlg, [&] {
        DropPermissionOverrides();
        g_pScanDlg = &dlg;
        // Both counters start from zero, so nextRow and infected reflect only these paths.
        dlg.m_nRow = 0;
        dlg.m_scan.m_nInfected = 0;
        for (const std::string& path : paths)
            dlg.m_scan.CheckFile(path.c_str(), -1);
        OnDialogThread(dlg, [&] {
            for (int i = 0; i < dlg.m_lstResults.GetItemCount(); i++)
                outcome.rows.push_back(
                    {std::string(dlg.m_lstResults.GetItemText(i, 0)), std::string(dlg.m_lstResults.GetItemText(i, 1))});
            CString text;
            dlg.m_ctlStatus.GetWindowText(text);
            outcome.status = text;
            return LRESULT(0);
        });
        outcome.infected = dlg.m_scan.m_nInfected;
        outcome.nextRow = dlg.m_nRow;
    });
    return outcome;
}

// Planted files holding exactly these bytes must still hold them after the check.
const std::string CLEAN = "Dear friend, here is the letter you asked for.\n";

class CheckFileTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { PrepareHeadlessProgram(); }
};

TEST_P(CheckFileTest, RecordsAndRemoves)
{
    const Case& c = GetParam();
    TempMachine machine(c.kind);
    // A directory whose files cannot be deleted: locked/.
    fs::create_directories(machine.DriveC() / "locked");
    std::vector<std::string> paths;
    std::vector<std::string> shortPaths;
    for (const Plant& plant : c.files) {
        fs::path file = machine.DriveC() / plant.path;
        if (plant.fifo) {
            fs::create_directories(file.parent_path());
            // mkfifo does not make parent folders, hence the create_directories call just before.
            // Such a plant has no bytes to write.
            mkfifo(file.c_str(), 0644);
        } else {
            machine.WriteFile(plant.path, plant.bytes);
        }
        // Only the file's own mode changes; the folder stays writable.
        if (plant.readOnly)
            chmod(file.c_str(), 0444);
        // paths and shortPaths stay parallel to c.files, so table indexes address all three.
        paths.push_back(WindowsPath(plant.path));
        shortPaths.push_back(ShortPath(paths.back()));
    }
    chmod((machine.DriveC() / "locked").c_str(), 0555);
    fs::path wininit = machine.DriveC() / "windows" / "wininit.ini";
    // Written after planting, so it is the only content the check can append to.
    if (!c.wininitBefore.empty())
        machine.WriteFile("windows/wininit.ini", c.wininitBefore);
    // Snapshot compared later wherever the registry must come out unchanged.
    std::string registryBefore = machine.SystemReg();

    CScannerDlg dlg;
    Outcome outcome = CheckAll(dlg, paths);

    std::vector<Row> expected;
    for (const Row& row : c.rows) {
        // Table rows name files by index as a decimal string: "2" becomes paths[2].
        size_t index = std::stoul(row.file);
        expected.push_back({paths[index], row.status});
    }
    EXPECT_EQ(outcome.rows, expected);
    EXPECT_EQ(outcome.infected, c.infected);
    // Each row the check adds advances m_nRow by one.
    EXPECT_EQ(outcome.nextRow, static_cast<int>(c.rows.size()));
    // Every case plants at least one file, so paths.back() exists.
    EXPECT_EQ(outcome.status, paths.back()) << "the status line shows the last path";

    // Expected wininit.ini is the prior text plus one [rename] section per deferred file, in plant
    // order. With "[boot]\r\nshell=x" before, the expectation is
    // "[boot]\r\nshell=x[rename]\r\nNUL=<short path>\r\n", with no line break added between them.
    std::string wininitExpected = c.wininitBefore;
    std::vector<std::string> pending;
    for (size_t i = 0; i < c.files.size(); i++) {
        fs::path file = machine.DriveC() / c.files[i].path;
        // symlink_status counts a fifo or link as itself, without following or opening it.
        EXPECT_EQ(fs::exists(fs::symlink_status(file)), bool(c.stillThere[i])) << c.files[i].path;
        // The FIFO plant has empty bytes, so it is never read back here.
        if (c.stillThere[i] && c.files[i].bytes == CLEAN) {
            EXPECT_EQ(ReadWholeFile(file), CLEAN) << "a clean file is never changed";
        }
        if (c.deferred[i]) {
            wininitExpected += "[rename]\r\nNUL=" + shortPaths[i] + "\r\n";
            pending.push_back(paths[i]);
        }
    }
    // On win98 any deferral goes only to wininit.ini. The file is absent when nothing was written
    // or deferred, and the registry is left alone.
    if (std::string(c.kind) == "win98") {
        if (wininitExpected.empty()) {
            EXPECT_FALSE(fs::exists(wininit));
        } else {
            EXPECT_EQ(ReadWholeFile(wininit), wininitExpected);
        }
        EXPECT_EQ(machine.SystemReg(), registryBefore);
    } else {
        EXPECT_EQ(fs::exists(wininit), !c.wininitBefore.empty()) << "wininit.ini is not touched on NT";
        std::string registry = machine.SystemReg();
        // With pending entries the registry is only searched for the value, since other keys may
        // change too.
        if (pending.empty()) {
            EXPECT_EQ(registry, registryBefore);
        }
        std::string value;  // as Wine writes it: backslashes doubled, each string ended by \0
        for (const std::string& path : pending) {
            for (char ch : "\\??\\" + path)
                value += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
            value += "\\0\\0";
        }
        if (!pending.empty()) {
            // str(7) is Wine's text form for a REG_MULTI_SZ value.
            EXPECT_NE(registry.find("\"PendingFileRenameOperations\"=str(7):\"" + value + "\""), std::string::npos)
                << registry;
        }
    }
}

const Plant CLEAN_FILE{"letters/clean.txt", CLEAN};
const Plant FIFO{"pipes/LOVE.vbs", "", false, true};
const Plant INFECTED{"LOVE-LETTER-FOR-YOU.TXT.vbs", InfectedBytes()};
// Five NUL bytes lead the infected bytes, and the long name has spaces; both files must still be
// detected.
const Plant INFECTED2{"docs/Very Long Love Letter Name.vbs", std::string(5, '\0') + InfectedBytes()};
const Plant INFECTED3{"mirc/script.ini", std::string("\x01\x77\x1D\x21\x06\x1E\x25\x03", 8)};
const Plant READ_ONLY{"readonly/LOVE.vbs", InfectedBytes(), true};
// Planted in locked/, so its deletion fails and must be deferred to the next start.
const Plant STUCK{"locked/Love Letter For You.vbs", InfectedBytes()};
const Plant STUCK2{"locked/Second Love Letter.vbs", InfectedBytes()};

// Each case's files are checked in the order listed. In three_infected_files_give_six_rows the
// clean file at index 1 adds no rows, so the rows go from index 0 to 2. The stuck cases report
// "Deleted" even though the file stays on disk with a deferral recorded.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckFileTest,
    ::testing::Values(Case{"clean_file_is_passed_over", "winxp", {CLEAN_FILE}, "", {}, 0, {true}, {false}},
                      Case{"fifo_cannot_be_opened", "winxp", {FIFO}, "", {}, 0, {true}, {false}},
                      Case{"infected_file_is_deleted",
                           "winxp",
                           {INFECTED},
                           "",
                           {{"0", "VBS.LoveLetter.A"}, {"0", "Deleted"}},
                           1,
                           {false},
                           {false}},
                      Case{"read_only_infected_file_is_deleted",
                           "win98",
                           {READ_ONLY},
                           "",
                           {{"0", "VBS.LoveLetter.A"}, {"0", "Deleted"}},
                           1,
                           {false},
                           {false}},
                      Case{"stuck_file_on_win98_goes_to_wininit",
                           "win98",
                           {STUCK},
                           "",
                           {{"0", "VBS.LoveLetter.A"}, {"0", "Deleted"}},
                           1,
                           {true},
                           {true}},
                      Case{"two_stuck_files_give_two_sections",
                           "win98",
                           {STUCK, STUCK2},
                           "",
                           {{"0", "VBS.LoveLetter.A"}, {"0", "Deleted"}, {"1", "VBS.LoveLetter.A"}, {"1", "Deleted"}},
                           2,
                           {true, true},
                           {true, true}},
                      Case{"wininit_without_final_line_break_is_continued",
                           "win98",
                           {STUCK},
                           "[boot]\r\nshell=x",
                           {{"0", "VBS.LoveLetter.A"}, {"0", "Deleted"}},
                           1,
                           {true},
                           {true}},
                      Case{"stuck_file_on_nt_goes_to_pending_operations",
                           "winxp",
                           {STUCK},
                           "",
                           {{"0", "VBS.LoveLetter.A"}, {"0", "Deleted"}},
                           1,
                           {true},
                           {true}},
                      Case{"three_infected_files_give_six_rows",
                           "winxp",
                           {INFECTED, CLEAN_FILE, INFECTED2, INFECTED3},
                           "",
                           {{"0", "VBS.LoveLetter.A"},
                            {"0", "Deleted"},
                            {"2", "VBS.LoveLetter.A"},
                            {"2", "Deleted"},
                            {"3", "VBS.LoveLetter(mIRC)"},
                            {"3", "Deleted"}},
                           3,
                           {false, true, false, false},
                           {false, false, false, false}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
