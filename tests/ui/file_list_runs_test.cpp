// `orvane scan --file-list`: files of one folder named in a row are scanned
// as one run, read ahead as a folder is. Each list is scanned both ways, run
// by run and each file on its own, on the same tree made afresh, and the
// whole output (rows, errors, counts, verdict) must be the same.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/worm_samples.h"
#include "ui/exclusions.h"
#include "ui/file_list.h"
#include "ui/interrupt_watch.h"
#include "ui/path_scan.h"
#include "ui/scan_report.h"
#include "ui/terminal_lines.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& bytes)
{
    // The bytes are written unchanged; the temporary stream is flushed and closed at the end of
    // the statement.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Two folders with clean, infected, empty and excluded files, a FIFO, a link,
// a hard link and a subfolder.
void MakeTree(const fs::path& root)
{
    // Everything is removed first, so a second build after a cleaning scan starts from the same
    // files.
    fs::remove_all(root);
    fs::create_directories(root / "a" / "sub");
    fs::create_directories(root / "b");
    for (const char* name : {"c1", "c2", "c3", "c4", "c5"})
        Write(root / "a" / name, "clean text\n");
    Write(root / "a" / "inf1.vbs", "rem " + InfectedBytes());
    // inf-hard is a second name for the same file as inf1.vbs.
    fs::create_hard_link(root / "a" / "inf1.vbs", root / "a" / "inf-hard");
    Write(root / "a" / "empty", "");
    // skip.tmp is infected but matches the *.tmp exclusion, so it checks that the exclusion holds
    // within runs too.
    Write(root / "a" / "skip.tmp", InfectedBytes());
    Write(root / "a" / "sub" / "clean", "clean\n");
    Write(root / "a" / "sub" / "inf3", InfectedBytes());
    ::mkfifo((root / "a" / "fifo").c_str(), 0600);
    // The relative target resolves from folder a, so the link reaches b/inf2.vbs.
    fs::create_symlink("../b/inf2.vbs", root / "a" / "link");
    Write(root / "b" / "c1", "clean\n");
    Write(root / "b" / "inf2.vbs", InfectedBytes());
}

std::string Contents(std::FILE* file)
{
    // The stream was written through lines, so it is flushed and rewound and the read starts at
    // its first byte.
    std::fflush(file);
    std::rewind(file);
    std::ostringstream text;
    char buffer[4096];
    // Reads until fread returns 0, at the end or on an error.
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file))
        text.write(buffer, static_cast<std::streamsize>(got));
    return text.str();
}

// The report and the errors of a scan of the list, but the time it took.
std::string ScanOutput(const fs::path& list, bool bReportOnly, const CExclusions& exclusions, std::size_t nMaxRun)
{
    std::string error;
    // A list that fails to open counts as a test failure and gives an empty output.
    std::unique_ptr<CFileList> pList = CFileList::Open(list.string(), false, error);
    EXPECT_TRUE(pList) << error;
    if (!pList)
        return std::string();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
    CInterruptWatch interrupts;
    CTerminalLines lines(out.get(), err.get(), false);
    std::unique_ptr<CScanReport> report = MakeTextReport(lines);
    // Only the exclusions are set; the other extras are left empty.
    ScanExtras extras{&exclusions, nullptr, std::string(), {}};
    ScanSummary summary = ScanPaths({}, pList.get(), bReportOnly, *report, lines, interrupts, extras, nMaxRun);
    report->Summary(summary);
    EXPECT_EQ(lines.Finish(), 0);
    std::string output;
    // Report, errors and exit status are joined with marker lines, so a line that moves from one
    // stream to the other changes the output.
    std::istringstream text(Contents(out.get()) + "-- errors --\n" + Contents(err.get()) + "-- exit status " +
                            std::to_string(summary.exitStatus) + "\n");
    for (std::string line; std::getline(text, line);)
        if (!line.starts_with("Time: "))
            output += line + "\n";
    return output;
}

struct RunCase {
    const char* name;
    bool bReportOnly;
    // nMaxRun caps how many files go into one run, and 1 gives the reference with each file on its
    // own.
    std::size_t nMaxRun;
};

class FileListRunsTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(FileListRunsTest, RunsScanAsEachFileOnItsOwn)
{
    // The process id in the name keeps concurrent test processes apart.
    fs::path root = fs::temp_directory_path() / ("orvane-file-list-runs-" + std::to_string(::getpid()));
    fs::path list = root.string() + ".list";
    std::string r = root.string() + "/";
    // The list repeats files, spells paths with "..", "//", "/." and a trailing '/', and names a
    // missing file, the FIFO, the link, an excluded file and a folder.
    Write(list, r + "a/c1\n" + r + "a/c2\n" + r + "a/inf1.vbs\n" + r + "a/fifo\n" + r + "a/link\n" + r + "a/c3\n" + r +
                    "a/missing\n" + r + "a/c4\n" + r + "a/skip.tmp\n" + r + "a/sub\n" + r + "a/c5\n" + r + "b/c1\n" +
                    r + "b/inf2.vbs\n" + r + "a/c1\n" + r + "a/inf-hard\n" + r + "a/empty\n" + r + "b/../a/c2\n" + r +
                    "a/sub/\n" + r + "a//c3\n" + r + "a/sub/inf3\n" + r + "a/sub/clean\n" + r + "a/inf1.vbs\n" + r +
                    "a/.\n" + r + "a/c4\n");
    CExclusions exclusions;
    exclusions.AddFilePattern("*.tmp");

    MakeTree(root);
    std::string reference = ScanOutput(list, GetParam().bReportOnly, exclusions, 1);
    // Rebuilt so that any cleaning done by the first scan does not change what the second scan
    // finds.
    MakeTree(root);
    std::string inRuns = ScanOutput(list, GetParam().bReportOnly, exclusions, GetParam().nMaxRun);
    fs::remove_all(root);
    fs::remove(list);

    // These checks confirm that the reference reached inf2.vbs and reported the missing file, so
    // the equality below cannot pass on two empty outputs.
    EXPECT_NE(reference.find("inf2.vbs"), std::string::npos) << reference;
    EXPECT_NE(reference.find("orvane: '" + r + "a/missing': "), std::string::npos) << reference;
    EXPECT_EQ(inRuns, reference);
}

INSTANTIATE_TEST_SUITE_P(Lists, FileListRunsTest,
                         ::testing::Values(RunCase{"cleaning", false, MAX_FOLDER_RUN},
                                           RunCase{"report_only", true, MAX_FOLDER_RUN},
                                           RunCase{"cleaning_in_runs_of_three", false, 3}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
