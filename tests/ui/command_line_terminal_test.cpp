// `orvane scan` on a terminal: its progress line never breaks a line of the
// report and never leaves a row behind, at any width, even when the window
// is resized during the scan. What the terminal receives is replayed
// through a model terminal and the final screen compared with the report.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/program_run.h"
#include "tests/ui/terminal_screen.h"

namespace fs = std::filesystem;

namespace {

const std::string CLEAR_ROW = "\r\033[K";

// A folder as deep as a person's letters, so that every path outgrows the
// terminal.
const char* const DEEP = "Documents and Settings/somebody with a long name/My Documents/letters kept from 2000";
const char* const DEEP_WINDOWS =
    "C:\\Documents and Settings\\somebody with a long name\\My Documents\\letters kept from 2000";

// One redraw of the progress line: where it starts in what the terminal
// received, and its text. A clear that a line of the report follows on the
// same row has no text of its own.
struct ProgressUpdate {
    std::size_t offset;
    std::string text;
};

std::vector<ProgressUpdate> ProgressUpdates(const std::string& received)
{
    std::vector<ProgressUpdate> updates;
    for (std::size_t at = received.find(CLEAR_ROW); at != std::string::npos;
         at = received.find(CLEAR_ROW, at + CLEAR_ROW.size())) {
        std::size_t start = at + CLEAR_ROW.size();
        std::size_t end = received.find_first_of("\r\n\033", start);
        if (end == std::string::npos)
            end = received.size();
        bool bLineFollows = received.compare(end, 1, "\n") == 0 || received.compare(end, 2, "\r\n") == 0;
        updates.push_back({at, bLineFollows ? std::string() : received.substr(start, end - start)});
    }
    return updates;
}

// Characters, each one column here.
int Columns(const std::string& text)
{
    int nColumns = 0;
    for (char byte : text)
        nColumns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return nColumns;
}

// The first redraw at or after offset that holds counts and fits in nColumns.
const ProgressUpdate* FittingUpdate(const std::vector<ProgressUpdate>& updates, std::size_t offset, int nColumns)
{
    for (const ProgressUpdate& update : updates)
        if (update.offset >= offset && update.text.find(" files/s, ") != std::string::npos &&
            Columns(update.text) < nColumns)
            return &update;
    return nullptr;
}

// What the terminal received less every progress redraw, as lines: what
// the screen must show at the end.
std::vector<std::string> ReportLines(const std::string& received)
{
    std::string report;
    std::size_t at = 0;
    for (const ProgressUpdate& update : ProgressUpdates(received)) {
        report += received.substr(at, update.offset - at);
        at = update.offset + CLEAR_ROW.size() + update.text.size();
    }
    report += received.substr(at);
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
    return lines;
}

struct TerminalCase {
    const char* name;
    int nColumns;       // at the start
    int nColumnsLater;  // after the first redraw that follows the removal
};

void PrintTo(const TerminalCase& c, std::ostream* os)
{
    *os << c.name;
}

class TerminalTest : public testing::TestWithParam<TerminalCase> {};

// Hard links to files with a whole head for the sweep to read.
void PlantBulk(const TempMachine& machine, const std::string& folder, int nFiles)
{
    constexpr int LINKS_PER_FILE = 50000;  // within any filesystem's link limit
    fs::path head;
    for (int i = 0; i < nFiles; ++i) {
        if (i % LINKS_PER_FILE == 0)
            head = machine.WriteFile(folder + "/" + std::to_string(i), std::string(32768, 'x'));
        else
            fs::create_hard_link(head, head.parent_path() / std::to_string(i));
    }
}

// The deep folder holds thousands of files and the worm on drive C:, then,
// on drive D:, more files than any case waits for before it interrupts the
// scan. Drive D: is made once for every case by the ctest fixture
// ui_bulk_drive (ORVANE_BULK_DRIVE) and only read.
TEST_P(TerminalTest, ProgressNeverBreaksALine)
{
    const TerminalCase& c = GetParam();
    TempFolder home;
    TempMachine machine("winxp");
    PlantBulk(machine, std::string(DEEP) + "/0-bulk", 20000);
    machine.WriteFile(std::string(DEEP) + "/1-love.vbs", InfectedBytes());
    const fs::path BULK_DRIVE = ORVANE_BULK_DRIVE;
    ASSERT_TRUE(fs::is_directory(BULK_DRIVE / DEEP / "2-bulk"))
        << BULK_DRIVE << " lacks the deep folder's bulk: the ctest fixture ui_bulk_drive makes it";
    machine.AddDrive('d', BULK_DRIVE, "hd");
    const std::string FOUND_LINE = std::string(DEEP_WINDOWS) + "\\1-love.vbs: VBS.LoveLetter.A FOUND";
    const std::string REMOVED_LINE = std::string(DEEP_WINDOWS) + "\\1-love.vbs: Deleted";

    TerminalRun run({"scan", "--machine", machine.Root().string()}, home.Path(), c.nColumns);
    ASSERT_TRUE(run.WaitUntil(
        [&](const std::string& received) { return received.find(REMOVED_LINE) != std::string::npos; }, "the removal"));
    std::size_t removedAt = run.Received().size();
    ASSERT_TRUE(run.WaitUntil(
        [&](const std::string& received) { return FittingUpdate(ProgressUpdates(received), removedAt, c.nColumns); },
        "a redraw after the removal"));
    std::size_t resizedAt = run.Received().size();
    run.Resize(c.nColumnsLater);
    std::size_t followedAt = 0;  // the first redraw at the new width
    ASSERT_TRUE(run.WaitUntil(
        [&](const std::string& received) {
            std::vector<ProgressUpdate> updates = ProgressUpdates(received);
            const ProgressUpdate* followed = FittingUpdate(updates, resizedAt, c.nColumnsLater);
            if (followed == nullptr)
                return false;
            followedAt = followed->offset;
            return FittingUpdate(updates, followedAt + 1, c.nColumnsLater) != nullptr;
        },
        "two redraws at the new width"));
    run.Signal(SIGINT);
    ProgramResult result = run.Finish();

    EXPECT_EQ(result.status, 130) << result.out;
    for (const ProgressUpdate& update : ProgressUpdates(result.out)) {
        int nWidth = update.offset < followedAt ? c.nColumns : c.nColumnsLater;
        EXPECT_LT(Columns(update.text), nWidth) << "a redraw that reaches the last column: " << update.text;
    }
    TerminalScreen screen(c.nColumns);
    screen.Receive(std::string_view(result.out).substr(0, followedAt));
    screen.Resize(c.nColumnsLater);
    screen.Receive(std::string_view(result.out).substr(followedAt));
    std::vector<std::string> shown = screen.Lines();
    if (!shown.empty() && shown.back().empty())
        shown.pop_back();  // the row the cursor is on
    std::vector<std::string> report = ReportLines(result.out);
    EXPECT_TRUE(screen.Unknown().empty()) << testing::PrintToString(screen.Unknown());
    EXPECT_EQ(shown, report) << "the screen holds what is left of a progress line";
    EXPECT_EQ(std::count(report.begin(), report.end(), FOUND_LINE), 1) << result.out;
    EXPECT_EQ(std::count(report.begin(), report.end(), REMOVED_LINE), 1) << result.out;
    for (const char* line : {"----------- SCAN SUMMARY -----------", "Infected files: 1", "Registry: not reached",
                             "The scan was interrupted: what is above covers the files examined so far."})
        EXPECT_EQ(std::count(report.begin(), report.end(), line), 1) << line << "\n" << result.out;
}

INSTANTIATE_TEST_SUITE_P(CommandLineTerminal, TerminalTest,
                         testing::Values(TerminalCase{"Columns40", 40, 40}, TerminalCase{"Columns80", 80, 80},
                                         TerminalCase{"NarrowedDuringTheScan", 80, 40}),
                         [](const testing::TestParamInfo<TerminalCase>& run) { return std::string(run.param.name); });

// The progress line of a folder scan names the folder being swept as the
// rows name files: by its Linux path, never by the Windows path inside.
TEST(CommandLineTerminal, ProgressNamesAFolderAsItsRowsDo)
{
    TempFolder home;
    fs::path bulk = home.Path() / "tree" / "d001" / "sub0022";
    fs::create_directories(bulk);
    constexpr int LINKS_PER_FILE = 50000;  // within any filesystem's link limit
    for (int i = 0; i < 100000; ++i) {
        fs::path head = bulk / std::to_string(i - i % LINKS_PER_FILE);
        if (i % LINKS_PER_FILE == 0)
            WriteWholeFile(head, std::string(32768, 'x'));
        else
            fs::create_hard_link(head, bulk / std::to_string(i));
    }
    // A redraw once the sweep is under way, showing where it is.
    auto counted = [](const ProgressUpdate& update) {
        return update.text.find(" files/s, ") != std::string::npos && !update.text.ends_with("Scan files");
    };

    TerminalRun run({"scan", (home.Path() / "tree").string()}, home.Path(), 200);
    ASSERT_TRUE(run.WaitUntil(
        [&](const std::string& received) {
            std::vector<ProgressUpdate> updates = ProgressUpdates(received);
            return std::any_of(updates.begin(), updates.end(), counted);
        },
        "a progress line that shows a folder"));
    run.Signal(SIGINT);
    ProgramResult result = run.Finish();

    for (const ProgressUpdate& update : ProgressUpdates(result.out)) {
        if (!counted(update))
            continue;
        EXPECT_EQ(update.text.find("C:\\"), std::string::npos) << update.text;
        EXPECT_NE(update.text.find(bulk.string()), std::string::npos) << update.text;
    }
}

}  // namespace
