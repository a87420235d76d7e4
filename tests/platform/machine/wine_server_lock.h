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

namespace orvane_test {

// The lock directory of a Wine server for the test's machine.
class WineServerLock {
public:
    explicit WineServerLock(const std::filesystem::path& root)
    {
        struct stat st;
        ::stat(root.c_str(), &st);
        base_ = "/tmp/.wine-" + std::to_string(::getuid());
        char name[64];
        std::snprintf(name, sizeof name, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        made_base_ = !std::filesystem::exists(base_);
        std::filesystem::create_directories(base_ + name);
        if (made_base_)
            ::chmod(base_.c_str(), 0700);
        dir_ = base_ + name;
        path_ = dir_ + "/lock";
    }
    ~WineServerLock()
    {
        Release();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        if (made_base_)
            std::filesystem::remove(base_, ec);
    }
    // Takes the server's write lock on byte 0 as an open-file-description lock.
    void Take()
    {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT, 0600);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 1;
        ASSERT_EQ(::fcntl(fd_, F_OFD_SETLK, &lock), 0);
    }
    void Release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    const std::string& path() const { return path_; }

private:
    std::string base_, dir_, path_;
    bool made_base_ = false;
    int fd_ = -1;
};

}  // namespace orvane_test
