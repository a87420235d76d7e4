// The log and the file list of a root scan against a local user, nobody,
// who lays out names in a sticky folder beforehand: no log is written into
// a file that is not root's alone, no list is read through another user's
// link or a second name of root's file, and a list that never ends is a
// stream that a signal ends with the summary of what was scanned.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t ATTACKER = 65534;  // nobody
const std::string SECRET = "root:$6$secret-hash:19000:0:99999:7:::\n";

// The places of one attack: a sticky folder that anyone can write, a file
// only root can read, a folder of root's, and a tree with an infected file.
struct Layout {
    fs::path sticky;
    fs::path secret;
    fs::path rootFolder;
    fs::path tree;
    fs::path ownLog;  // a log of root's own, where one is given
};

struct LogListAttack {
    const char* name;
    void (*layOut)(const Layout& at);
    std::vector<std::string> arguments;  // STICKY, TREE and OWN_LOG stand for the layout's places
    std::string err;                     // the whole of standard error, places replaced
};

void PrintTo(const LogListAttack& c, std::ostream* os)
{
    *os << c.name;
}

std::string Replaced(std::string text, const Layout& at)
{
    for (auto [word, path] : {std::pair{"STICKY", at.sticky}, {"TREE", at.tree}, {"OWN_LOG", at.ownLog}})
        for (std::size_t found; (found = text.find(word)) != std::string::npos;)
            text.replace(found, std::strlen(word), path.string());
    return text;
}

void GiveToAttacker(const fs::path& path)
{
    ASSERT_EQ(::lchown(path.c_str(), ATTACKER, ATTACKER), 0) << path;
}

class LogListAttackTest : public testing::TestWithParam<LogListAttack> {};

TEST_P(LogListAttackTest, RefusesWithoutReadingOrWriting)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the attacker's files are made by root for nobody";
    const LogListAttack& c = GetParam();
    TempFolder home;
    Layout at{home.Path() / "sticky", home.Path() / "secret", home.Path() / "root-only", home.Path() / "tree",
              home.Path() / "own.log"};
    fs::create_directory(at.sticky);
    fs::permissions(at.sticky, static_cast<fs::perms>(01777));
    WriteWholeFile(at.secret, SECRET);
    fs::permissions(at.secret, static_cast<fs::perms>(0600));
    fs::create_directory(at.rootFolder);
    fs::create_directory(at.tree);
    WriteWholeFile(at.tree / "love.vbs", InfectedBytes());
    c.layOut(at);
    std::vector<std::string> arguments{"scan"};
    for (const std::string& argument : c.arguments)
        arguments.push_back(Replaced(argument, at));

    ProgramResult result = RunProgram(arguments, home.Path());

    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_EQ(result.err, Replaced(c.err, at));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadWholeFile(at.secret), SECRET);
    EXPECT_TRUE(fs::is_empty(at.rootFolder)) << "written through a link";
    EXPECT_TRUE(fs::exists(at.tree / "love.vbs")) << "scanned after all";
    if (fs::exists(at.ownLog)) {
        EXPECT_EQ(ReadWholeFile(at.ownLog).find("secret-hash"), std::string::npos) << "the secret reached the log";
    }
}

const char* const USAGE_LINE = "Try 'orvane scan --help'.\n";
const char* const NOT_FOLLOWED =
    "a symbolic link on the way belongs to another user and lies in a folder that others can write: not followed";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, LogListAttackTest,
    testing::Values(
        LogListAttack{
            "LogMadeBeforehandByTheAttacker",
            [](const Layout& at) {
                WriteWholeFile(at.sticky / "scan.log", "");
                fs::permissions(at.sticky / "scan.log", static_cast<fs::perms>(0666));
                GiveToAttacker(at.sticky / "scan.log");
            },
            {"--log", "STICKY/scan.log", "TREE"},
            std::string("orvane: cannot write the log 'STICKY/scan.log': belongs to another user\n") + USAGE_LINE},
        LogListAttack{
            "LogThatIsAHardLinkToRootsFile",
            [](const Layout& at) { fs::create_hard_link(at.secret, at.sticky / "scan.log"); },
            {"--log", "STICKY/scan.log", "TREE"},
            std::string("orvane: cannot write the log 'STICKY/scan.log': has more than one link\n") + USAGE_LINE},
        LogListAttack{
            "LogThatOthersCanWrite",
            [](const Layout& at) {
                WriteWholeFile(at.sticky / "scan.log", "");
                fs::permissions(at.sticky / "scan.log", static_cast<fs::perms>(0666));
            },
            {"--log", "STICKY/scan.log", "TREE"},
            std::string("orvane: cannot write the log 'STICKY/scan.log': others can write it\n") + USAGE_LINE},
        LogListAttack{
            "LogBehindTheAttackersLinkToRootsFolder",
            [](const Layout& at) {
                fs::create_directory_symlink(at.rootFolder, at.sticky / "logs");
                GiveToAttacker(at.sticky / "logs");
            },
            {"--log", "STICKY/logs/scan.log", "TREE"},
            "orvane: cannot write the log 'STICKY/logs/scan.log': " + std::string(NOT_FOLLOWED) + "\n" + USAGE_LINE},
        LogListAttack{
            "ListThatIsTheAttackersLinkToARootOnlyFile",
            [](const Layout& at) {
                fs::create_symlink(at.secret, at.sticky / "list");
                GiveToAttacker(at.sticky / "list");
            },
            {"--log", "OWN_LOG", "--file-list", "STICKY/list"},
            "orvane: cannot read the file list 'STICKY/list': " + std::string(NOT_FOLLOWED) + "\n" + USAGE_LINE},
        LogListAttack{"ListThatIsAHardLinkToARootOnlyFile",
                      [](const Layout& at) { fs::create_hard_link(at.secret, at.sticky / "list"); },
                      {"--log", "OWN_LOG", "--file-list", "STICKY/list"},
                      std::string("orvane: cannot read the file list 'STICKY/list': has more than one link: a list is "
                                  "read only through its one name\n") +
                          USAGE_LINE},
        LogListAttack{
            "ListThatNeverEndsALine",
            [](const Layout&) {},
            {"--file-list", "/dev/zero", "TREE"},
            std::string("orvane: cannot read the file list '/dev/zero': line 1 is longer than 65536 bytes\n") +
                USAGE_LINE}),
    [](const testing::TestParamInfo<LogListAttack>& run) { return std::string(run.param.name); });

// A list from a FIFO whose writer stays: each path is scanned as it comes,
// and SIGTERM ends the wait for more with the summary of what was scanned.
TEST(CommandLine, AFifoListIsScannedAsItComesUntilSigterm)
{
    TempFolder home;
    fs::path fifo = home.Path() / "list";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteWholeFile(home.Path() / "love.vbs", InfectedBytes());
    ProgramRun run({"scan", "--report-only", "--file-list", fifo.string()}, home.Path());
    // Read and write: the FIFO has its writer at once, and keeps it.
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::string listed = (home.Path() / "love.vbs").string() + "\n";
    ASSERT_EQ(::write(writer, listed.data(), listed.size()), static_cast<ssize_t>(listed.size()));

    ASSERT_TRUE(run.WaitForOutput("FOUND\n"));
    run.Signal(SIGTERM);
    ProgramResult result = run.Finish();
    ::close(writer);

    EXPECT_EQ(result.status, 143) << result.err;
    EXPECT_EQ(SummaryField(result.out, "Scanned"), "1 path from " + fifo.string());
    EXPECT_EQ(SummaryField(result.out, "Infected files"), "1");
    EXPECT_EQ(VerdictOf(result.out), "The scan was interrupted: what is above covers the files examined so far.");
}

// Files of one folder that have come are scanned together at once, though
// the writer stays and more of that folder may follow.
TEST(CommandLine, AFifoListsRunOfOneFolderIsScannedWhenNothingMoreHasCome)
{
    TempFolder home;
    fs::path fifo = home.Path() / "list";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteWholeFile(home.Path() / "clean.txt", "clean\n");
    WriteWholeFile(home.Path() / "love.vbs", InfectedBytes());
    ProgramRun run({"scan", "--report-only", "--file-list", fifo.string()}, home.Path());
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::string listed = (home.Path() / "clean.txt").string() + "\n" + (home.Path() / "love.vbs").string() + "\n";
    ASSERT_EQ(::write(writer, listed.data(), listed.size()), static_cast<ssize_t>(listed.size()));

    ASSERT_TRUE(run.WaitForOutput("FOUND\n"));
    run.Signal(SIGTERM);
    ProgramResult result = run.Finish();
    ::close(writer);

    EXPECT_EQ(result.status, 143) << result.err;
    EXPECT_EQ(SummaryField(result.out, "Scanned"), "2 paths from " + fifo.string());
    EXPECT_EQ(SummaryField(result.out, "Files examined"), "2");
    EXPECT_EQ(SummaryField(result.out, "Infected files"), "1");
}

}  // namespace
