/*
 * Runs the guard binary as a child process for tests and gives it a tmpfs of its own to mark.
 * WhyGuardCannotRun probes root and a content-class fanotify group, so a fixture can skip rather
 * than fail. CPrivateMount makes a temporary folder, mounts a 64 MiB tmpfs under it and creates
 * the watched and outside folders; its destructor detaches the mount and removes the folder.
 * CGuardProcess forks, sends the child's standard error to a log file and waits for "watching"
 * there. Reap, Stop and Kill share m_nStatus, which stays -1 until waitpid has collected the
 * child.
 */
#include "tests/guard/guard_process.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/deadline.h"

namespace fs = std::filesystem;

std::optional<std::string> WhyGuardCannotRun()
{
    if (::geteuid() != 0)
        return "the guard needs root for fanotify and for mounting its file system";
    int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC);
    // Only these three errnos count as the platform refusing fanotify; any other failure lets the
    // tests run.
    if (fd < 0 && (errno == EPERM || errno == EINVAL || errno == ENOSYS))
        return std::string("fanotify_init is refused here: ") + std::strerror(errno);
    // The probe group is closed at once, because the guard opens its own.
    if (fd >= 0)
        ::close(fd);
    return std::nullopt;
}

CPrivateMount::CPrivateMount()
{
    std::string pattern = (fs::temp_directory_path() / "orvane-guard-test.XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. On failure m_base stays empty, so Mounted() is false
    // and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    m_base = pattern;
    fs::create_directory(m_base / "mnt");
    // If the mount fails, the subfolders are not created, so nothing lands on the temporary file
    // system under an unmounted "mnt".
    m_bMounted = ::mount("tmpfs", (m_base / "mnt").c_str(), "tmpfs", 0, "size=64m,mode=0755") == 0;
    if (m_bMounted) {
        fs::create_directory(Watched());
        fs::create_directory(Outside());
    }
}

CPrivateMount::~CPrivateMount()
{
    if (m_bMounted)
        ::umount2((m_base / "mnt").c_str(), MNT_DETACH);
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_base.empty())
        fs::remove_all(m_base, error);
}

CGuardProcess::CGuardProcess(const std::vector<std::string>& arguments, const fs::path& logFile,
                             std::optional<rlim_t> nOpenFiles)
    : m_logFile(logFile)
{
    std::vector<std::string> command = {ORVANE_GUARD_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The log is opened before fork so the child inherits it. O_CLOEXEC does not reach standard
    // error, because dup2 gives the new descriptor without that flag.
    int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_pid = ::fork();
    if (m_pid == 0) {
        // The limit is set in the child only, so it binds the guard and not the test process.
        if (nOpenFiles) {
            rlimit limit{*nOpenFiles, *nOpenFiles};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        ::dup2(log, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(log);
    // The wait also ends early when the child has exited; for example, a failed execv gives status
    // 127. The second search of the log tells that case apart from a guard that is really
    // watching.
    m_bWatching =
        m_pid > 0 &&
        WaitUntil([&] { return Log().find("watching") != std::string::npos || Reap(); }, "the guard to watch") &&
        Log().find("watching") != std::string::npos;
}

CGuardProcess::~CGuardProcess()
{
    // Stop returns -1 only when SIGTERM did not end the guard within the wait, and SIGKILL then
    // follows.
    if (m_pid > 0 && Stop() == -1)
        Kill(SIGKILL);
}

void CGuardProcess::Kill(int signal)
{
    // Nothing is sent once the child is reaped, since its pid may by then belong to another
    // process.
    if (m_pid > 0 && m_nStatus == -1)
        ::kill(m_pid, signal);
    // Only SIGKILL waits for the exit; other signals return at once.
    if (signal == SIGKILL)
        WaitUntil([&] { return Reap(); }, "the guard to die");
}

int CGuardProcess::Stop()
{
    // Repeated calls return the status already recorded, without signalling again.
    if (m_nStatus != -1)
        return m_nStatus;
    ::kill(m_pid, SIGTERM);
    return WaitUntil([&] { return Reap(); }, "the guard to stop") ? m_nStatus : -1;
}

std::string CGuardProcess::Log() const
{
    std::ifstream file(m_logFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool CGuardProcess::Reap()
{
    if (m_nStatus != -1)
        return true;
    int nStatus = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so each WaitUntil poll stays
    // non-blocking.
    if (::waitpid(m_pid, &nStatus, WNOHANG) != m_pid)
        return false;
    // A death by signal is encoded as 128 plus its number, as shells do; SIGKILL (9) gives 137.
    m_nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    return true;
}
