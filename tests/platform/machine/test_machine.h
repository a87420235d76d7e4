// A machine root in a fresh temporary directory, made the platform's
// machine for the test: drive_c/windows and the drive link c: -> ../drive_c.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"

namespace orvane_test {

namespace fs = std::filesystem;

// Copying is deleted because each object owns its directory and deletes it when destroyed.
class TestMachine {
public:
    TestMachine()
    {
        std::string pattern = (fs::temp_directory_path() / "orvane-machine-XXXXXX").string();
        // mkdtemp fills in XXXXXX in place and creates the directory with owner-only access.
        m_root = ::mkdtemp(pattern.data());
        // Widens the root to 0755 so a child dropped to another user by RunUnprivileged can still
        // enter and read it.
        fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                    | fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(DriveC() / "windows");
        fs::create_directories(m_root / "dosdevices");
        // The target is relative, so c: resolves to drive_c inside this root wherever the root
        // lives.
        LinkDrive('c', "../drive_c");
        win::machine::UseRoot(m_root);
    }
    ~TestMachine()
    {
        std::error_code ec;
        // Before removal, gives the owner full rights again on every real directory, because a
        // test may have removed write or search access and remove_all would then fail; links are
        // skipped so nothing outside the root is touched, and errors go into ec and are ignored.
        for (auto it = fs::recursive_directory_iterator(m_root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    const fs::path& Root() const { return m_root; }
    fs::path DriveC() const { return m_root / "drive_c"; }

    void LinkDrive(char letter, const fs::path& target) const
    {
        // Names the link from the letter, e.g. 'd' with ../missing makes dosdevices/d: point at a
        // directory that does not exist.
        fs::create_symlink(target, m_root / "dosdevices" / std::string{letter, ':'});
    }

    // Writes a file under drive_c, making its directories.
    fs::path WriteFile(const fs::path& relative, std::string_view content = "") const
    {
        fs::path path = DriveC() / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the file is fully written
        // when the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The literal holds \\Machine with each backslash doubled, as the hive header writes it.
    void WriteSystemReg(std::string_view keys) const { WriteHive("system.reg", "\\\\Machine", keys); }
    void WriteUserReg(std::string_view keys) const { WriteHive("user.reg", "\\\\User\\\\S-1-5-21-0-0-0-1000", keys); }

private:
    void WriteHive(const char* file, const char* relativeTo, std::string_view keys) const
    {
        // Writes the header and the #arch=win64 line, then the caller's keys exactly as given.
        std::ofstream(m_root / file, std::ios::binary)
            << "WINE REGISTRY Version 2\n;; All keys relative to " << relativeTo << "\n\n#arch=win64\n\n" << keys;
    }

    fs::path m_root;
};

inline std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs body in a child process without root's privileges when the tests run
// as root, so that file permissions apply; returns body's result.
inline int RunUnprivileged(const std::function<int()>& body)
{
    // Without root the file permissions already apply, so body runs in this process.
    if (::geteuid() != 0)
        return body();
    pid_t child = ::fork();
    if (child == 0) {
        // The group is changed before the user, because once the user is changed the process can
        // no longer change its group; if either step fails the child exits with 99.
        bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped ? body() : 99);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 98 reports a child that did not exit normally, for example one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace orvane_test
