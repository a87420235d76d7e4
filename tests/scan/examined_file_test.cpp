// A scan deletes only the very file it examined. Another local user who owns
// a folder on the swept drive may swap things between the examination of an
// infected file and its deletion; whatever they swap in is never touched,
// and a folder any number of levels deep ends the scan with a verdict.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel32/examined_file.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/scan_session.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

const std::string CLEAN = "Dear friend, here is the letter you asked for.\n";

// What the swap does, run once on the worker between the examination and
// the first change to the examined file.
std::function<void()> g_swap;

void RunSwapOnce(const win::paths::Entry&)
{
    if (g_swap)
        std::exchange(g_swap, nullptr)();
}

struct Case {
    const char* name;
    const char* planted;  // the infected file, below drive_c
    std::function<void(const fs::path& driveC, const fs::path& outside)> swap;
    const char* deleted;              // below drive_c, or "" when nothing is
    std::vector<fs::path> untouched;  // relative to the machine root, with the clean letter
    const char* removalRow;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class SwapTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { PrepareHeadlessProgram(); }
    void TearDown() override { win::paths::SetBeforeChangeHook(nullptr); }
};

TEST_P(SwapTest, DeletesNothingButTheExaminedFile)
{
    const Case& c = GetParam();
    TempMachine machine{"winxp"};
    fs::path outside = machine.Root() / "outside";
    fs::create_directories(outside / "dir");
    std::ofstream(outside / "dir" / "love.vbs") << CLEAN;
    machine.WriteFile(c.planted, InfectedBytes());
    g_swap = [&] { c.swap(machine.DriveC(), outside); };
    win::paths::SetBeforeChangeHook(RunSwapOnce);

    CScannerDlg dlg;
    Rows rows;
    RunWithDialog(dlg, [&] {
        RunScan(dlg);
        rows = ResultRows(dlg);
    });

    std::string windowsPath = "C:\\" + std::string(c.planted);
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    EXPECT_EQ(rows, (Rows{{windowsPath, "VBS.LoveLetter.A"}, {windowsPath, c.removalRow}}));
    for (const fs::path& kept : c.untouched)
        EXPECT_EQ(ReadWholeFile(machine.Root() / kept), CLEAN) << kept;
    if (*c.deleted) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(machine.DriveC() / c.deleted)));
    }
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwapTest,
                         ::testing::Values(
                             // The folder still open is the one examined: its file goes, the
                             // folder the link leads to keeps its own.
                             Case{"folder_swapped_for_a_link",
                                  "dir/love.vbs",
                                  [](const fs::path& c, const fs::path& outside) {
                                      fs::rename(c / "dir", c / "moved");
                                      fs::create_directory_symlink(outside / "dir", c / "dir");
                                  },
                                  "moved/love.vbs",
                                  {"outside/dir/love.vbs"},
                                  "Deleted"},
                             Case{"file_swapped_for_a_case_twin",
                                  "dir/love.vbs",
                                  [](const fs::path& c, const fs::path&) {
                                      fs::remove(c / "dir" / "love.vbs");
                                      std::ofstream(c / "dir" / "LOVE.vbs") << CLEAN;
                                  },
                                  "",
                                  {"drive_c/dir/LOVE.vbs", "outside/dir/love.vbs"},
                                  "Not deleted"},
                             Case{"file_replaced_under_its_own_name",
                                  "dir/love.vbs",
                                  [](const fs::path& c, const fs::path&) {
                                      std::ofstream(c / "dir" / "new.tmp") << CLEAN;
                                      fs::rename(c / "dir" / "new.tmp", c / "dir" / "love.vbs");
                                  },
                                  "",
                                  {"drive_c/dir/love.vbs", "outside/dir/love.vbs"},
                                  "Not deleted"},
                             Case{"file_swapped_for_a_link",
                                  "dir/love.vbs",
                                  [](const fs::path& c, const fs::path& outside) {
                                      fs::remove(c / "dir" / "love.vbs");
                                      fs::create_symlink(outside / "dir" / "love.vbs", c / "dir" / "love.vbs");
                                  },
                                  "",
                                  {"outside/dir/love.vbs"},
                                  "Not deleted"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Makes `levels` nested folders "d" below parent, the last holding an
// infected file, without ever naming the whole path.
void MakeDeepTree(int parent, int levels)
{
    int fd = ::dup(parent);
    for (int level = 0; level < levels; ++level) {
        ::mkdirat(fd, "d", 0755);
        int next = ::openat(fd, "d", O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    int file = ::openat(fd, "love.vbs", O_CREAT | O_WRONLY, 0644);
    std::string bytes = InfectedBytes();
    EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
    ::close(fd);
}

// Removes the tree a level at a time from the top, lifting the rest up, so
// that neither recursion nor open folders grow with its depth.
void RemoveDeepTree(int parent)
{
    for (;;) {
        int top = ::openat(parent, "d", O_RDONLY | O_DIRECTORY);
        bool deeper = ::renameat(top, "d", parent, "d.rest") == 0;
        ::unlinkat(top, "love.vbs", 0);
        ::close(top);
        ::unlinkat(parent, "d", AT_REMOVEDIR);
        if (!deeper)
            return;
        ::renameat(parent, "d.rest", parent, "d");
    }
}

TEST(DeepTreeTest, TwentyThousandLevelsEndWithAVerdict)
{
    PrepareHeadlessProgram();
    TempMachine machine{"winxp"};
    int driveC = ::open(machine.DriveC().c_str(), O_PATH | O_DIRECTORY);
    MakeDeepTree(driveC, 20000);

    CScannerDlg dlg;
    FinalBox box;
    RunWithDialog(dlg, [&] { box = RunScan(dlg); });
    EXPECT_EQ(box.text, "No virus found on your computer.\n\n1 file or folder could not be examined.");

    RemoveDeepTree(driveC);
    ::close(driveC);
}

}  // namespace
