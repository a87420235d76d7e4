#include "ui/scan_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

std::FILE* OpenScanLog(const std::string& file, std::string& error)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    struct stat info {};
    if (fd < 0) {
        error = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
    } else if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
        error = "is not a regular file";
    } else if (::fcntl(fd, F_SETFL, O_APPEND) != 0) {
        error = std::strerror(errno);
    } else if (std::FILE* log = ::fdopen(fd, "a")) {
        return log;
    } else {
        error = std::strerror(errno);
    }
    if (fd >= 0)
        ::close(fd);
    error = "cannot write the log '" + file + "': " + error;
    return nullptr;
}

std::string LogHeadLine(const std::string& version, const std::string& target)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char time[40];
    std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string(time) + " orvane " + version + " scan of " + target + "\n";
}
