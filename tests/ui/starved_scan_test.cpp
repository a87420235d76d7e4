// A command-line scan that can have no thread, or little memory, ends with
// its summary and exit status 2, never with an abort: as a user at
// `ulimit -u 1`, as root in a pids cgroup of one or two tasks, and at
// `ulimit -v 64M` and 48M (where the program's libraries leave a thread's
// stack no room). It runs the plain build's program: a sanitizer's own
// address space is larger than the limit.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

// A pids cgroup of its own, removed with it; where none can be made, Path()
// is empty and Why() says why.
class CPidsCgroup {
public:
    explicit CPidsCgroup(int nMax)
    {
        // cgroup v2 where it has the pids controller, else v1's pids hierarchy.
        std::string controllers = ReadWholeFileOrEmpty("/sys/fs/cgroup/cgroup.subtree_control");
        fs::path root = controllers.find("pids") != std::string::npos ? fs::path("/sys/fs/cgroup")
                                                                      : fs::path("/sys/fs/cgroup/pids");
        fs::path group = root / ("orvane-test-" + std::to_string(::getpid()));
        if (::mkdir(group.c_str(), 0755) != 0) {
            m_why = "no pids cgroup can be made under " + root.string() + ": " + std::strerror(errno);
            return;
        }
        m_path = group;
        std::ofstream(group / "pids.max") << nMax << "\n";
    }
    ~CPidsCgroup()
    {
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }
    const fs::path& Path() const { return m_path; }
    const std::string& Why() const { return m_why; }

private:
    static std::string ReadWholeFileOrEmpty(const fs::path& path)
    {
        std::error_code ec;
        return fs::exists(path, ec) ? ReadWholeFile(path) : std::string();
    }

    fs::path m_path;
    std::string m_why;
};

enum class Starving { USER_THREADS, PIDS_CGROUP, ADDRESS_SPACE };

struct StarvedCase {
    const char* name;
    Starving starving;
    int nLimit;       // tasks, or bytes of address space
    bool bMayFinish;  // the scan may also do without what it cannot have
};

void PrintTo(const StarvedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StarvedScanTest : public testing::TestWithParam<StarvedCase> {};

TEST_P(StarvedScanTest, EndsWithItsSummaryNeverAnAbort)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer needs more threads and address space than the limits leave";
#endif
    const StarvedCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "the limits are set for nobody and for root by root";
    TempFolder home;
    fs::permissions(home.Path(), static_cast<fs::perms>(0755));
    fs::path tree = home.Path() / "tree";
    fs::create_directory(tree);
    WriteWholeFile(tree / "love.vbs", InfectedBytes());
    WriteWholeFile(tree / "letter.txt", "dear friend");
    std::vector<std::string> command;
    std::optional<CPidsCgroup> cgroup;
    switch (c.starving) {
    case Starving::USER_THREADS:
        command = {"setpriv",        "--reuid=65534", "--regid=65534",
                   "--clear-groups", "prlimit",       "--nproc=" + std::to_string(c.nLimit)};
        break;
    case Starving::PIDS_CGROUP:
        cgroup.emplace(c.nLimit);
        if (cgroup->Path().empty())
            GTEST_SKIP() << cgroup->Why();
        command = {"sh", "-c", "echo $$ > " + (cgroup->Path() / "cgroup.procs").string() + " && exec \"$@\"", "sh"};
        break;
    case Starving::ADDRESS_SPACE:
        command = {"prlimit", "--as=" + std::to_string(c.nLimit)};
        break;
    }
    command.insert(command.end(), {ORVANE_PROGRAM, "scan", "--report-only", "--quiet", tree.string()});

    ProgramResult result = RunTool(command);

    EXPECT_EQ(result.err.find("terminate called"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("----------- SCAN SUMMARY -----------\n"), std::string::npos) << result.err;
    std::string verdict = VerdictOf(result.out);
    if (c.bMayFinish && result.status == 1) {
        EXPECT_EQ(verdict, "Infected files were found. Nothing was deleted: the scan only examined.");
    } else {
        EXPECT_EQ(result.status, 2) << result.out << result.err;
        EXPECT_TRUE(verdict.starts_with("The scan was stopped: ")) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, StarvedScanTest,
                         testing::Values(StarvedCase{"UserOfOneTask", Starving::USER_THREADS, 1, false},
                                         StarvedCase{"PidsCgroupOfOne", Starving::PIDS_CGROUP, 1, false},
                                         StarvedCase{"PidsCgroupOfTwo", Starving::PIDS_CGROUP, 2, false},
                                         StarvedCase{"AddressSpaceOf64M", Starving::ADDRESS_SPACE, 64 << 20, true},
                                         StarvedCase{"AddressSpaceOf48M", Starving::ADDRESS_SPACE, 48 << 20, true}),
                         [](const testing::TestParamInfo<StarvedCase>& run) { return std::string(run.param.name); });

}  // namespace
