/*
 * Tests StartProcess and WaitForExit through /bin/sh and through files in a RecordingPrograms
 * folder: the child must get the open-file limit this process started with, must start with no
 * signal ignored or blocked, and a program that cannot run must give its errno.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/open_file_limit.h"
#include "platform/shell32/process.h"
#include "tests/support/recording_programs.h"

namespace {

namespace fs = std::filesystem;

// The exit code of /bin/sh -c script, or -1 when it did not start or exit.
int RunShell(const std::string& script)
{
    // The result is -1 only when StartProcess returns nonzero; otherwise it is whatever
    // WaitForExit returns.
    int pid = 0;
    if (win::shell::StartProcess("/bin/sh", {"-c", script}, pid) != 0)
        return -1;
    return win::shell::WaitForExit(pid);
}

std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StartProcessTest : public ::testing::Test {
protected:
    RecordingPrograms m_programs;
    // m_record is declared after m_programs, so it is set from a folder that already exists.
    fs::path m_record = m_programs.dir() / "record";
};

TEST_F(StartProcessTest, GivesTheChildTheOpenFileLimitThisProcessStartedWith)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The starting soft limit is half the hard limit, at most 1000: a hard limit of 4096 gives
    // 1000, and one of 1024 gives 512.
    rlimit starting{std::min<rlim_t>(limit.rlim_max / 2, 1000), limit.rlim_max};
    std::string script = "ulimit -Sn > '" + m_record.string() + "'; ulimit -Hn >> '" + m_record.string() + "'";

    // The limit is raised once a process: a child of the test starts from a
    // lower soft limit, raises it and starts the shell.
    pid_t child = ::fork();
    if (child == 0) {
        // RaiseOpenFileLimit must return the hard limit; exit codes 1 and 2 let the parent tell
        // which step failed.
        if (::setrlimit(RLIMIT_NOFILE, &starting) != 0 || win::RaiseOpenFileLimit() != limit.rlim_max)
            ::_exit(1);
        ::_exit(RunShell(script) == 0 ? 0 : 2);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "1: the limit was not raised, 2: the shell did not run";
    // The shell must see the starting soft limit, not the raised one, and the same hard limit.
    EXPECT_EQ(ReadWhole(m_record), std::to_string(starting.rlim_cur) + "\n" + std::to_string(limit.rlim_max) + "\n");
}

TEST_F(StartProcessTest, StartsTheChildWithDefaultSignalsNoneBlocked)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    sigset_t blocked;
    sigset_t savedMask;
    sigemptyset(&blocked);
    // SIGUSR1 is ignored and SIGUSR2 blocked only while the shell starts; both are restored before
    // any assertion can return early.
    sigaddset(&blocked, SIGUSR2);
    ::sigaction(SIGUSR1, &ignore, &saved);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);
    // exec replaces the shell with grep, so /proc/self/status shows the masks the child started
    // with.
    int exitCode = RunShell("exec grep -E '^Sig(Ign|Blk):' /proc/self/status > '" + m_record.string() + "'");
    ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    ::sigaction(SIGUSR1, &saved, nullptr);
    ASSERT_EQ(exitCode, 0);

    std::istringstream lines(ReadWhole(m_record));
    std::string field;
    std::string mask;
    int nFields = 0;
    while (lines >> field >> mask) {
        SCOPED_TRACE(field + " " + mask);
        // Each mask is hexadecimal, with bit n-1 standing for signal n.
        unsigned long long signals = std::stoull(mask, nullptr, 16);
        EXPECT_EQ(signals & (1ull << (SIGUSR1 - 1)), 0u);
        EXPECT_EQ(signals & (1ull << (SIGUSR2 - 1)), 0u);
        ++nFields;
    }
    // Exactly two fields must appear: SigIgn and SigBlk.
    EXPECT_EQ(nFields, 2);
}

TEST_F(StartProcessTest, AnswersTheErrnoOfAProgramThatCannotRun)
{
    fs::path dir = m_programs.dir();
    // plain has no execute permission and gives EACCES; garbage can be executed but is not a
    // program format, so it gives ENOEXEC.
    std::ofstream(dir / "plain") << "text\n";
    std::ofstream(dir / "garbage") << "\x7f\x01\x02 not a program\n";
    fs::permissions(dir / "garbage", fs::perms::owner_all);

    struct Case {
        fs::path program;
        int expected;
    } cases[] = {
        {dir / "none", ENOENT},
        {dir / "nowhere" / "none", ENOENT},
        {dir / "plain" / "none", ENOTDIR},
        {dir / "plain", EACCES},
        {dir, EACCES},
        {dir / "garbage", ENOEXEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        int pid = 0;
        EXPECT_EQ(win::shell::StartProcess(c.program, {"x"}, pid), c.expected);
    }
}

}  // namespace
