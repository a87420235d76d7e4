#include "ui/scan_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/kernel32/protected_open.h"
#include "platform/kernel32/unique_fd.h"
#include "ui/path_scan.h"

using win::paths::UniqueFd;

namespace {

constexpr int LOG_FLAGS = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// How often a log that vanishes and appears again between the two opens is
// tried before it is given up.
constexpr int OPEN_TRIES = 8;

// The log as it is, or made afresh, in its folder opened as a PATH is. An
// existing file is opened without O_CREAT, so that no sticky folder's rule
// about other users' files speaks in place of the checks below, and a new
// one with O_EXCL.
UniqueFd OpenOrMake(const std::string& file, std::string& error)
{
    std::filesystem::path path(file);
    std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    win::paths::OpenedPath parent = win::paths::OpenPathOnce(folder);
    if (parent.error != 0) {
        error = PathOpenError(parent.error);
        return UniqueFd();
    }
    std::string name = path.filename().string();
    for (int nTry = 0; nTry < OPEN_TRIES; ++nTry) {
        UniqueFd fd(::openat(parent.object.Get(), name.c_str(), LOG_FLAGS));
        if (!fd.Valid() && errno == ENOENT)
            fd.Reset(::openat(parent.object.Get(), name.c_str(), LOG_FLAGS | O_CREAT | O_EXCL, 0644));
        if (fd.Valid() || errno != EEXIST) {
            if (!fd.Valid())
                error = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
            return fd;
        }
    }
    error = "it vanishes and appears again";
    return UniqueFd();
}

// Why the file opened cannot hold the log; empty when it can. A regular
// file is the user's own, with its one name, and no one else can write it;
// a character device, such as /dev/null, is taken as it is.
std::string UnfitReason(const struct stat& info)
{
    if (S_ISCHR(info.st_mode))
        return "";
    if (!S_ISREG(info.st_mode))
        return "is not a regular file";
    if (info.st_nlink != 1)
        return "has more than one link";
    if (info.st_uid != ::geteuid())
        return "belongs to another user";
    if ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && info.st_gid != ::getegid()))
        return "others can write it";
    return "";
}

}  // namespace

std::FILE* OpenScanLog(const std::string& file, std::string& error)
{
    UniqueFd fd = OpenOrMake(file, error);
    struct stat info {};
    if (fd.Valid())
        error = ::fstat(fd.Get(), &info) == 0 ? UnfitReason(info) : std::strerror(errno);
    if (fd.Valid() && error.empty() && ::fcntl(fd.Get(), F_SETFL, O_APPEND) != 0)
        error = std::strerror(errno);
    if (fd.Valid() && error.empty()) {
        if (std::FILE* log = ::fdopen(fd.Get(), "a")) {
            fd.Release();
            return log;
        }
        error = std::strerror(errno);
    }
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
