// The guard as the tests run it: over a tmpfs of the test's own, as a
// child process whose standard error goes to a file.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Why the guard cannot run here (not root, fanotify refused), or nullopt.
std::optional<std::string> WhyGuardCannotRun();

// A tmpfs mounted under a new temporary folder, holding "watched" and
// "outside"; detached and removed at the end.
class CPrivateMount {
public:
    CPrivateMount();
    ~CPrivateMount();
    CPrivateMount(const CPrivateMount&) = delete;
    CPrivateMount& operator=(const CPrivateMount&) = delete;

    bool Mounted() const { return m_bMounted; }
    std::filesystem::path Watched() const { return m_base / "mnt" / "watched"; }
    std::filesystem::path Outside() const { return m_base / "mnt" / "outside"; }
    // Beside the mount, on a file system the guard does not mark.
    std::filesystem::path LogFile() const { return m_base / "guard.log"; }

private:
    std::filesystem::path m_base;
    bool m_bMounted = false;
};

class CGuardProcess {
public:
    // Starts orvane-guard with arguments, its open files limited to
    // nOpenFiles when given, and waits until it watches.
    CGuardProcess(const std::vector<std::string>& arguments, const std::filesystem::path& logFile,
                  std::optional<rlim_t> nOpenFiles = std::nullopt);
    // Stops it (SIGTERM, then SIGKILL) when it still runs.
    ~CGuardProcess();
    CGuardProcess(const CGuardProcess&) = delete;
    CGuardProcess& operator=(const CGuardProcess&) = delete;

    bool Watching() const { return m_bWatching; }
    void Kill(int signal);
    // The exit status after SIGTERM, or -1 when it did not end in time.
    int Stop();
    // What it wrote so far.
    std::string Log() const;

private:
    // True once the guard has ended, noting how.
    bool Reap();

    pid_t m_pid = -1;
    std::filesystem::path m_logFile;
    bool m_bWatching = false;
    int m_nStatus = -1;
};
