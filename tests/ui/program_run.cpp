/*
 * Starts the built program in a child process and collects what it writes and its exit status.
 * ProgramRun puts standard output and error on pipes or on special sinks, and TerminalRun gives
 * the program a pseudo-terminal of a chosen width. The constructor forks and execs, and ReadSome
 * polls in 100 ms steps; Finish drains the streams until they close, then reaps the child. Each
 * wait is bounded by a Deadline, and once it passes the child is killed with SIGKILL. RunTool runs
 * another command found on PATH, and SummaryField and VerdictOf pick parts out of the report text.
 */
#include "tests/ui/program_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/deadline.h"

extern char** environ;

namespace {

// How long one poll waits before the deadline is looked at again.
constexpr int POLL_MILLISECONDS = 100;

// The environment of the test less the displays and anything that picks a
// machine, with HOME at home.
std::vector<std::string> ProgramEnvironment(const std::filesystem::path& home)
{
    // HOME is filtered out and appended once at the end, so the child sees exactly one HOME. An
    // entry without '=' gives npos to substr, which then takes the whole entry as its name.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string entry = *variable;
        std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "WINEPREFIX" && name != "XDG_DATA_HOME" &&
            name != "HOME")
            environment.push_back(entry);
    }
    environment.push_back("HOME=" + home.string());
    return environment;
}

// The pointers point into the strings, so they hold only while those strings are alive and
// unchanged. The trailing null is the terminator that execve needs.
std::vector<char*> PointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Root keeps the file permissions' overrides across exec unless they leave
// the bounding set.
bool DropPermissionOverrides()
{
    // Only root holds these overrides, so for any other user there is nothing to drop.
    if (::geteuid() != 0)
        return true;
    // This runs in the child after fork, so the test process keeps its capabilities. Without it, a
    // root run would ignore permission bits, and refusals could not be observed.
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            return false;
    return true;
}

// The built program with these arguments, and its environment; ready for
// execve in a child.
struct ProgramStart {
    // argv[0] is ORVANE_PROGRAM itself, followed by the test's arguments.
    ProgramStart(const std::vector<std::string>& arguments, const std::filesystem::path& home)
        : argumentStrings{ORVANE_PROGRAM}, environment(ProgramEnvironment(home))
    {
        argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
        // The pointer arrays are made only after both string vectors are complete, because growing
        // a vector afterwards would move its strings. The whole object is built in the parent
        // before fork, so the child only has to exec.
        argv = PointersTo(argumentStrings);
        envp = PointersTo(environment);
    }

    [[noreturn]] void Exec()
    {
        // Exit status 126 reports a failed capability drop, and 127 reports that execve returned.
        // _exit skips destructors and stdio flushing in the child.
        if (!DropPermissionOverrides())
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    std::vector<std::string> argumentStrings;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// The child's end of a stream; the test's reading end goes to readFd.
bool OpenSink(Sink sink, int pipeFds[2], int& readFd)
{
    // Writes to /dev/full fail with ENOSPC. Nothing can be read from it, so readFd is left
    // untouched.
    if (sink == Sink::FULL) {
        pipeFds[0] = -1;
        pipeFds[1] = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        return pipeFds[1] >= 0;
    }
    // O_CLOEXEC keeps these ends out of other children. dup2 in the child makes copies without
    // that flag, so the program keeps its streams.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    // The read end closes at once, so the program's writes meet a pipe that nobody reads. readFd
    // becomes -1, and ReadSome never polls it.
    if (sink == Sink::CLOSED_PIPE) {
        ::close(pipeFds[0]);
        pipeFds[0] = -1;
    }
    readFd = pipeFds[0];
    return true;
}

// Reads what fd has into text; false at its end.
bool ReadInto(int fd, std::string& text)
{
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        text.append(buffer, static_cast<size_t>(n));
    // It returns true when data arrived or on EINTR or EAGAIN, so the caller tries again. It
    // returns false at end of file (0) and on any other error, such as the EIO a terminal gives at
    // its end.
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Waits for pid's exit, killing it at the deadline; its exit status or
// 128 + the signal that ended it.
int WaitForExit(pid_t pid)
{
    Deadline deadline("the program's exit");
    int status = 0;
    for (;;) {
        // WNOHANG polls once per millisecond, so the deadline can be checked between tries. After
        // SIGKILL the loop goes on until waitpid reaps the child; for example, death by SIGKILL
        // (9) yields 137.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return -1;
        if (deadline.Passed())
            ::kill(pid, SIGKILL);
        ::usleep(1000);
    }
}

}  // namespace

ProgramRun::ProgramRun(const std::vector<std::string>& arguments, const std::filesystem::path& home, Streams streams,
                       const std::filesystem::path& input)
{
    ProgramStart start(arguments, home);
    int outPipe[2];
    int errPipe[2];
    // When a sink cannot be opened, the constructor returns before forking, so no child is
    // started.
    if (!OpenSink(streams.out, outPipe, m_outFd) || !OpenSink(streams.err, errPipe, m_errFd))
        return;
    // After fork the parent closes its copies of the write ends. Otherwise the reads would never
    // see end of file, even after the program exits.
    m_pid = ::fork();
    if (m_pid == 0) {
        // Without an input file, standard input is /dev/null, so the program never reads the
        // test's own standard input.
        int inFd = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        ::dup2(inFd, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        start.Exec();
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
}

ProgramRun::~ProgramRun()
{
    // Killing and then finishing reaps the child and closes the pipes, even when a test never
    // called Finish.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Finish();
    }
}

bool ProgramRun::ReadSome()
{
    // poll ignores negative descriptors, so a stream that is already closed is skipped. ReadSome
    // returns false only when both are closed; a timeout returns true, so callers can check their
    // deadline.
    pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    if (m_outFd < 0 && m_errFd < 0)
        return false;
    if (::poll(fds, 2, POLL_MILLISECONDS) <= 0)
        return true;
    int* fd[2] = {&m_outFd, &m_errFd};
    std::string* text[2] = {&m_result.out, &m_result.err};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].revents != 0 && !ReadInto(*fd[i], *text[i])) {
            ::close(*fd[i]);
            *fd[i] = -1;
        }
    }
    return true;
}

bool ProgramRun::WaitForOutput(const std::string& text)
{
    Deadline deadline("'" + text + "' on standard output");
    // The text is checked before any read, so output already received returns true at once. The
    // loop gives up when stdout has closed or the deadline passes.
    while (m_result.out.find(text) == std::string::npos)
        if (m_outFd < 0 || !ReadSome() || deadline.Passed())
            return false;
    return true;
}

void ProgramRun::Signal(int nSignal)
{
    ::kill(m_pid, nSignal);
}

ProgramResult ProgramRun::Finish()
{
    Deadline deadline("the end of the program's output");
    // After SIGKILL, the child's ends of the pipes close, so ReadSome soon returns false and the
    // loop ends.
    while (ReadSome())
        if (deadline.Passed())
            ::kill(m_pid, SIGKILL);
    if (m_pid > 0)
        m_result.status = WaitForExit(m_pid);
    // Setting m_pid to -1 keeps a second Finish, or the destructor, from waiting or killing again;
    // a second call returns the same result.
    m_pid = -1;
    return m_result;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& home, Streams streams)
{
    // Finish runs on the temporary, so its destructor finds m_pid at -1 and does nothing more.
    return ProgramRun(arguments, home, streams).Finish();
}

// Unlike ProgramRun, the command inherits the test's environment, standard input and capabilities,
// and execvp searches PATH for it.
ProgramResult RunTool(const std::vector<std::string>& command)
{
    std::vector<std::string> strings = command;
    std::vector<char*> argv = PointersTo(strings);
    int outPipe[2];
    int errPipe[2];
    ProgramResult result;
    // If either pipe cannot be made, the default result is returned without starting anything.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    Deadline deadline(command[0] + "'s output");
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* text[2] = {&result.out, &result.err};
    // The loop ends when both streams close or the deadline passes, whichever comes first.
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && !deadline.Passed()) {
        if (::poll(fds, 2, POLL_MILLISECONDS) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents != 0 && !ReadInto(fds[i].fd, *text[i])) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    ::kill(pid, SIGKILL);
    result.status = WaitForExit(pid);
    return result;
}

TerminalRun::TerminalRun(const std::vector<std::string>& arguments, const std::filesystem::path& home, int nColumns)
{
    ProgramStart start(arguments, home);
    winsize size{};
    size.ws_row = 24;
    // The width is cast to unsigned short, so for example 80 stays 80, but 70000 would wrap to
    // 4464. The height is always 24 rows.
    size.ws_col = static_cast<unsigned short>(nColumns);
    // forkpty makes the pseudo-terminal the child's controlling terminal and its standard input,
    // output and error. Both streams therefore reach m_terminalFd, and err stays empty.
    m_pid = ::forkpty(&m_terminalFd, nullptr, nullptr, &size);
    if (m_pid == 0)
        start.Exec();
    // Close-on-exec keeps the terminal's controlling end out of programs the test starts later.
    if (m_terminalFd >= 0)
        ::fcntl(m_terminalFd, F_SETFD, FD_CLOEXEC);
}

TerminalRun::~TerminalRun()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Finish();
    }
    if (m_terminalFd >= 0)
        ::close(m_terminalFd);
}

// Once the program and every process it started have let go of the
// terminal, reading it fails with EIO.
bool TerminalRun::ReadSome()
{
    if (m_terminalFd < 0)
        return false;
    pollfd fd = {m_terminalFd, POLLIN, 0};
    if (::poll(&fd, 1, POLL_MILLISECONDS) <= 0)
        return true;
    // When ReadInto fails with EIO, ReadSome returns false. The descriptor stays open until the
    // destructor, so a later call simply fails again.
    return ReadInto(m_terminalFd, m_result.out);
}

bool TerminalRun::WaitUntil(const std::function<bool(const std::string& received)>& done, const std::string& what)
{
    Deadline deadline(what);
    while (!done(m_result.out)) {
        if (!ReadSome()) {
            // Only an early end is a test failure here; a passed deadline returns false without
            // adding a failure.
            ADD_FAILURE() << "the program ended before " << what;
            return false;
        }
        if (deadline.Passed())
            return false;
    }
    return true;
}

void TerminalRun::Resize(int nColumns)
{
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(nColumns);
    ::ioctl(m_terminalFd, TIOCSWINSZ, &size);
}

void TerminalRun::Signal(int nSignal)
{
    ::kill(m_pid, nSignal);
}

ProgramResult TerminalRun::Finish()
{
    Deadline deadline("the end of what the terminal receives");
    while (ReadSome())
        if (deadline.Passed())
            ::kill(m_pid, SIGKILL);
    if (m_pid > 0)
        m_result.status = WaitForExit(m_pid);
    m_pid = -1;
    return m_result;
}

std::string SummaryField(const std::string& out, const std::string& name)
{
    // The leading newline anchors the match at the start of a line, and only the first match
    // counts. Skipping the name plus 3 passes the newline, the colon and the space. For
    // "\nRegistry: repaired\n" with name "Registry", the result is "repaired".
    std::size_t at = out.find("\n" + name + ": ");
    if (at == std::string::npos)
        return "(missing)";
    at += name.size() + 3;
    return out.substr(at, out.find('\n', at) - at);
}

std::string VerdictOf(const std::string& out)
{
    // If "\nTime: " is missing, the search starts at npos and fails too. Otherwise the verdict
    // runs from after " s\n\n" to the end, less its final newline. For example, "Time: 0.5 s\n\nNo
    // virus found.\n" yields "No virus found.".
    std::size_t at = out.find(" s\n\n", out.find("\nTime: "));
    return at == std::string::npos ? "(missing)" : out.substr(at + 4, out.size() - at - 5);
}
