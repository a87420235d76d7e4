/*
 * Runs body as is when not root; as root, runs it in a child that first drops to group and user
 * 65534, giving 99 if that fails and 98 if the child dies abnormally.
 */
#include "tests/support/run_unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

int RunUnprivileged(const std::function<int()>& body)
{
    if (::geteuid() != 0)
        return body();
    pid_t child = ::fork();
    if (child == 0) {
        bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped ? body() : 99);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}
