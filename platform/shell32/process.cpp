#include "platform/shell32/process.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace win::shell {

namespace {

// Gives the child the default disposition of every signal and blocks none of
// them, whatever this process has set up for its own threads.
class CleanSignals {
public:
    CleanSignals()
    {
        posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &all);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~CleanSignals() { posix_spawnattr_destroy(&m_attributes); }
    CleanSignals(const CleanSignals&) = delete;
    CleanSignals& operator=(const CleanSignals&) = delete;

    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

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

    CleanSignals attributes;
    pid_t child = 0;
    int error = posix_spawn(&child, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
    if (error == 0)
        pid = child;
    return error;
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
