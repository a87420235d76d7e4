// The lock that a Wine server holds for a machine, made for a test in the
// places where the registry store looks for it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// The lock directory of a Wine server for the test's machine.
class WineServerLock {
public:
    explicit WineServerLock(const std::filesystem::path& root)
    {
        struct stat st;
        ::stat(root.c_str(), &st);
        m_base = "/tmp/.wine-" + std::to_string(::getuid());
        char name[64];
        std::snprintf(name, sizeof name, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        m_madeBase = !std::filesystem::exists(m_base);
        std::filesystem::create_directories(m_base + name);
        if (m_madeBase)
            ::chmod(m_base.c_str(), 0700);
        m_dir = m_base + name;
        m_path = m_dir + "/lock";
    }
    ~WineServerLock()
    {
        Release();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        if (m_madeBase)
            std::filesystem::remove(m_base, ec);
    }
    // Takes the server's write lock on byte 0 as an open-file-description lock.
    void Take()
    {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT, 0600);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 1;
        ASSERT_EQ(::fcntl(m_fd, F_OFD_SETLK, &lock), 0);
    }
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_base, m_dir, m_path;
    bool m_madeBase = false;
    int m_fd = -1;
};

// A Wine server as Debian's Wine keeps it, played by a child process running
// as `uid`: a folder wine-XXXXXX made in `temporary`, its path written to the
// machine's file `wineserver`, a listening `socket` and a `lock` in it, held
// on byte 0 as the server holds it when `bHoldLock`.
class RecordedWineServer {
public:
    RecordedWineServer(const std::filesystem::path& root, const std::filesystem::path& temporary, uid_t uid, gid_t gid,
                       bool bHoldLock)
        : m_record(root / "wineserver")
    {
        int report[2];
        if (::pipe(report) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            std::string folder = Serve(temporary, uid, gid, bHoldLock);
            (void)!::write(report[1], folder.c_str(), folder.size() + 1);
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        char c;
        while (m_pid > 0 && ::read(report[0], &c, 1) == 1 && c != '\0')
            m_folder += c;
        ::close(report[0]);
    }
    ~RecordedWineServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        if (m_folder.starts_with('/'))
            std::filesystem::remove_all(m_folder, ec);
        std::filesystem::remove(m_record, ec);
    }
    RecordedWineServer(const RecordedWineServer&) = delete;
    RecordedWineServer& operator=(const RecordedWineServer&) = delete;

    // The server's folder, or what went wrong in making it.
    const std::string& Folder() const { return m_folder; }
    const std::filesystem::path& Record() const { return m_record; }

private:
    // Makes and holds the server's files as `uid`; the folder, or why not.
    std::string Serve(const std::filesystem::path& temporary, uid_t uid, gid_t gid, bool bHoldLock) const
    {
        if (::setgid(gid) != 0 || ::setuid(uid) != 0)
            return "cannot become the machine's owner";
        std::string folder = (temporary / "wine-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            return "mkdtemp: " + std::string(std::strerror(errno));
        std::string line = folder + "\n";
        int record = ::open(m_record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (record < 0 || ::write(record, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "wineserver: " + std::string(std::strerror(errno));
        ::close(record);
        int lock = ::open((folder + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_len = 1;
        if (lock < 0 || (bHoldLock && ::fcntl(lock, F_SETLK, &range) != 0))
            return "lock: " + std::string(std::strerror(errno));
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", folder.c_str());
        int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(server, 1) != 0)
            return "socket: " + std::string(std::strerror(errno));
        return folder;
    }

    std::filesystem::path m_record;
    std::string m_folder;
    pid_t m_pid = -1;
};
