#include "platform/shell32/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/open_file_limit.h"
#include "platform/kernel32/unique_fd.h"

extern char** environ;

namespace win::shell {

namespace {

using paths::UniqueFd;

// Blocks every signal of the calling thread while it lives, so that no
// handler of this process runs in a child before the child has reset them.
class AllSignalsBlocked {
public:
    AllSignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &m_saved);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t m_saved;
};

// The limit on open files for a child: the soft limit this process started
// with, where it has raised its own, under the hard limit now in force.
std::optional<rlimit> ChildOpenFileLimit()
{
    std::optional<rlim_t> starting = StartingOpenFileLimit();
    rlimit limit{};
    if (!starting || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    limit.rlim_cur = std::min(*starting, limit.rlim_max);
    return limit;
}

// Runs in the child between fork and exec, so makes async-signal-safe calls
// only. Gives every signal its default disposition and blocks none of them,
// whatever this process has set up for its own threads, then runs the
// program. Where that fails, tells the parent exec's errno through the pipe
// that exec would have closed.
[[noreturn]] void ExecInChild(const char* program, char* const* argv, char* const* envp, const rlimit* openFiles,
                              int errorPipe)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int nSignal = 1; nSignal < NSIG; ++nSignal)
        ::sigaction(nSignal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (openFiles)
        ::setrlimit(RLIMIT_NOFILE, openFiles);
    ::execve(program, argv, envp);
    int nError = errno;
    [[maybe_unused]] ssize_t nWritten = ::write(errorPipe, &nError, sizeof nError);
    ::_exit(127);
}

// The errno the child sent before it ended, or 0 once exec has closed the
// pipe. Ends with the child's exec or exit, the only holders of its other end.
int ReadExecError(int errorPipe)
{
    int nError = 0;
    ssize_t nRead;
    do
        nRead = ::read(errorPipe, &nError, sizeof nError);
    while (nRead == -1 && errno == EINTR);
    return nRead == static_cast<ssize_t>(sizeof nError) ? nError : 0;
}

}  // namespace

int StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments, int& pid)
{
    std::string programName = program.native();
    std::vector<char*> argv;
    argv.push_back(programName.data());
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::optional<rlimit> openFiles = ChildOpenFileLimit();
    const rlimit* childOpenFiles = openFiles ? &*openFiles : nullptr;

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return errno;
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);
    pid_t child;
    int nForkError;
    {
        AllSignalsBlocked blocked;
        child = ::fork();
        nForkError = errno;
        if (child == 0)
            ExecInChild(programName.c_str(), argv.data(), environ, childOpenFiles, writeEnd.Get());
    }
    if (child == -1)
        return nForkError;
    writeEnd.Reset();
    int nError = ReadExecError(readEnd.Get());
    if (nError != 0) {
        WaitForExit(child);
        return nError;
    }
    pid = child;
    return 0;
}

void ReapWhenDone(int pid)
{
    // Without a thread to spare the child is left for this process's end to reap.
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
}

int WaitForExit(int pid)
{
    int status = 0;
    pid_t done;
    do
        done = waitpid(pid, &status, 0);
    while (done == -1 && errno == EINTR);
    if (done == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace win::shell
