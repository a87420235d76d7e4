// The lock that a Wine server holds for a machine, made for a test in the
// place where the registry store looks for it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
