// The built program scans a tree under the limits a user or an
// administrator may set, with each reader (io_uring, and the thread pool
// that stands in where io_uring is refused): at the usual 1024 descriptors,
// 3000 folders with one infected file each are all found and removed; in an
// address space of 1200 MiB, where not every reader thread can be made, the
// scan still ends with its summary. Each row prints its counts.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/deadline.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

// Declared for the child's environment, which starts as a copy of this process's own.
extern char** environ;

namespace {

struct Limit {
    int resource;
    rlim_t value;
};

struct ScanRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs `orvane scan --quiet folder` under the limit (soft and hard, as
// `ulimit` sets them), with extra environment variables.
ScanRun RunScan(const fs::path& folder, Limit limit, const std::vector<std::string>& variables)
{
    // Built before fork, with the environment and pointer arrays, so the child only calls dup2,
    // setrlimit, execve and _exit.
    std::vector<std::string> argv{ORVANE_PROGRAM, "scan", "--quiet", folder.string()};
    std::vector<std::string> env;
    for (char** variable = environ; *variable; ++variable)
        env.emplace_back(*variable);
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC closes the original pipe ends at execve, while the copies dup2 makes on 1 and 2
    // stay open; if a pipe cannot be made, the run comes back with status -1.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // Soft and hard are set alike and only in the child, so the test keeps its own limits;
        // exit 126 means setrlimit failed, 127 that execve did.
        rlimit bound{limit.value, limit.value};
        if (::setrlimit(limit.resource, &bound) != 0)
            ::_exit(126);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    ScanRun run;
    Deadline deadline("orvane scan " + folder.string() + " to end");
    // With the write ends closed above, reads see end of file once the child exits; being
    // non-blocking, they return at once when nothing waits.
    auto drain = [&] {
        char buffer[65536];
        for (auto [fd, text] : {std::pair{out[0], &run.out}, std::pair{err[0], &run.err}})
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                text->append(buffer, static_cast<std::size_t>(n));
    };
    // Output is read while waiting, so a child writing more than a pipe holds never blocks; the
    // loop polls every 2 ms.
    for (;;) {
        drain();
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // Example: exit code 1 gives 1, and death by SIGKILL gives 128 + 9 = 137.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Past the deadline the child is killed and reaped, and status stays -1.
        if (deadline.Passed()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Picks up what was written between the last read and the exit.
    drain();
    ::close(out[0]);
    ::close(err[0]);
    return run;
}

std::string Field(const std::string& out, const std::string& name)
{
    // The name must start a line after the first. For "x\nInfected files: 3000\n", at moves past
    // the newline, name and colon-space (1 + 14 + 2) and "3000" is returned; an absent field gives
    // an empty string.
    std::size_t at = out.find("\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    at += name.size() + 3;
    return out.substr(at, out.find('\n', at) - at);
}

struct LimitCase {
    const char* name;
    Limit limit;
    int folders;
    // Sets ORVANE_NO_IO_URING=1 for the run, so the thread pool reads instead.
    bool bRefuseIoUring;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LimitsAttack : public testing::TestWithParam<LimitCase> {};

TEST_P(LimitsAttack, EveryInfectedFileIsFoundAndRemoved)
{
    const LimitCase& c = GetParam();
    TempMachine machine("winxp");
    fs::path tree = machine.DriveC() / "tree";
    // Each folder holds one infected love.vbs; 3000 is nearly three times the 1024-descriptor
    // limit.
    for (int i = 0; i < c.folders; i++) {
        fs::create_directories(tree / ("folder" + std::to_string(i)));
        WriteWholeFile(tree / ("folder" + std::to_string(i)) / "love.vbs", InfectedBytes());
    }

    std::vector<std::string> variables;
    if (c.bRefuseIoUring)
        variables.push_back("ORVANE_NO_IO_URING=1");
    ScanRun run = RunScan(tree, c.limit, variables);

    // Each file still there adds 1, as exists returns bool.
    int left = 0;
    for (int i = 0; i < c.folders; i++)
        left += fs::exists(tree / ("folder" + std::to_string(i)) / "love.vbs");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Field(run.out, "Infected files"), std::to_string(c.folders)) << run.out;
    EXPECT_EQ(Field(run.out, "Deleted at once"), std::to_string(c.folders)) << run.out;
    EXPECT_EQ(Field(run.out, "Not examined"), "0") << run.err;
    EXPECT_EQ(left, 0);
    std::printf("[ counts   ] %s: %d folders, exit %d, %s infected files found, %d left\n", c.name, c.folders,
                run.status, Field(run.out, "Infected files").c_str(), left);
}

// 1228800 in the 1024-byte units ulimit -v uses is 1258291200 bytes, or 1200 MiB.
constexpr rlim_t ADDRESS_SPACE = 1228800 * rlim_t(1024);  // ulimit -v 1228800

INSTANTIATE_TEST_SUITE_P(
    Attack, LimitsAttack,
    testing::Values(LimitCase{"DescriptorsAt1024IoUring", {RLIMIT_NOFILE, 1024}, 3000, false},
                    LimitCase{"DescriptorsAt1024ThreadPool", {RLIMIT_NOFILE, 1024}, 3000, true},
                    LimitCase{"AddressSpace1200MiBIoUring", {RLIMIT_AS, ADDRESS_SPACE}, 300, false},
                    LimitCase{"AddressSpace1200MiBThreadPool", {RLIMIT_AS, ADDRESS_SPACE}, 300, true}),
    [](const testing::TestParamInfo<LimitCase>& run) { return std::string(run.param.name); });

// --version names the reader that was chosen, and the pool where io_uring is refused.
TEST(ReaderChoice, VersionNamesTheReader)
{
    // Each variable precedes the command, so the shell popen starts sets it for that command only;
    // a failed popen leaves the output empty.
    auto version = [](const std::vector<std::string>& variables) {
        std::string command;
        for (const std::string& variable : variables)
            command += variable + " ";
        command += std::string(ORVANE_PROGRAM) + " --version";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            ::pclose(pipe);
        }
        return out;
    };
    // Refused on request, the reason given is the text for EPERM.
    EXPECT_EQ(version({"ORVANE_NO_IO_URING=1"}),
              "orvane 1.0.0.1\nreads files with a pool of threads (io_uring refused: Operation not permitted)\n");
    // Without the variable the host may allow io_uring or refuse it for any reason, so either line
    // is accepted.
    std::string chosen = version({});
    EXPECT_TRUE(chosen == "orvane 1.0.0.1\nreads files through io_uring\n" ||
                chosen.starts_with("orvane 1.0.0.1\nreads files with a pool of threads (io_uring refused: "))
        << chosen;
}

}  // namespace
