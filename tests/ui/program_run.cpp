#include "tests/ui/program_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace {

// The environment of the test less the display and anything that picks a
// machine, with HOME at home.
std::vector<std::string> ProgramEnvironment(const std::filesystem::path& home)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string entry = *variable;
        std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WINEPREFIX" && name != "XDG_DATA_HOME" && name != "HOME")
            environment.push_back(entry);
    }
    environment.push_back("HOME=" + home.string());
    return environment;
}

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
    if (::geteuid() != 0)
        return true;
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            return false;
    return true;
}

}  // namespace

ProgramRun::ProgramRun(const std::vector<std::string>& arguments, const std::filesystem::path& home)
{
    std::vector<std::string> argumentStrings{ORVANE_PROGRAM};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = ProgramEnvironment(home);
    std::vector<char*> argv = PointersTo(argumentStrings);
    std::vector<char*> envp = PointersTo(environment);

    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        int nullFd = ::open("/dev/null", O_RDONLY);
        ::dup2(nullFd, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        if (!DropPermissionOverrides())
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    m_outFd = outPipe[0];
    m_errFd = errPipe[0];
}

ProgramRun::~ProgramRun()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Finish();
    }
}

bool ProgramRun::ReadSome()
{
    pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    if (m_outFd < 0 && m_errFd < 0)
        return false;
    if (::poll(fds, 2, -1) < 0)
        return true;
    int* fd[2] = {&m_outFd, &m_errFd};
    std::string* text[2] = {&m_result.out, &m_result.err};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0)
            continue;
        char buffer[65536];
        ssize_t n = ::read(*fd[i], buffer, sizeof buffer);
        if (n > 0) {
            text[i]->append(buffer, static_cast<size_t>(n));
        } else {
            ::close(*fd[i]);
            *fd[i] = -1;
        }
    }
    return true;
}

bool ProgramRun::WaitForOutput(const std::string& text)
{
    while (m_result.out.find(text) == std::string::npos)
        if (m_outFd < 0 || !ReadSome())
            return false;
    return true;
}

void ProgramRun::Interrupt()
{
    ::kill(m_pid, SIGINT);
}

ProgramResult ProgramRun::Finish()
{
    while (ReadSome()) {
    }
    int status = 0;
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
        m_result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_pid = -1;
    return m_result;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& home)
{
    return ProgramRun(arguments, home).Finish();
}
