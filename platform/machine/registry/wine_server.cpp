#include "platform/machine/registry/wine_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "platform/base/path_names.h"
#include "platform/machine/registry/file_descriptor.h"

namespace win::registry::detail {

namespace {

// What one place says of the owner's server.
enum class Place { NO_SERVER, SERVER_OR_UNKNOWN };

constexpr const char* RECORD_NAME = "wineserver";
// A path of the length the system allows, and its line end.
constexpr std::size_t MAX_RECORD_SIZE = 4097;
constexpr std::string_view RECORDED_FOLDER_PREFIX = "wine-";
constexpr std::size_t RECORDED_FOLDER_SUFFIX_SIZE = 6;
// As many links as the kernel follows in one lookup.
constexpr int MAX_LINKS = 40;

bool IsOwnersOrRoots(uid_t uid, uid_t owner)
{
    return uid == owner || uid == 0;
}

// A link of the folder open at `folder` that the owner would follow in a
// sticky folder: made by the owner or root, or in a folder that no one else
// can write.
bool OwnerMayFollow(const struct stat& link, int folder, uid_t owner)
{
    if (IsOwnersOrRoots(link.st_uid, owner))
        return true;
    struct stat info {};
    return ::fstat(folder, &info) == 0 && IsOwnersOrRoots(info.st_uid, owner) && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

// Opens (O_PATH) the folder at the absolute `path` as the owner would reach
// it, one name at a time; none, with errno set, when a name is missing, a
// link the owner would not follow is met (EPERM), or a name cannot be looked
// at.
FileDescriptor OpenAsOwner(std::string_view path, uid_t owner)
{
    std::deque<std::string> names;
    PushNamesFront(names, path);
    FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    int nLinks = 0;
    while (folder && !names.empty()) {
        std::string name = std::move(names.front());
        names.pop_front();
        FileDescriptor next(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!next || ::fstat(next.get(), &info) != 0)
            return FileDescriptor();
        if (S_ISLNK(info.st_mode)) {
            char text[4096];
            if (++nLinks > MAX_LINKS) {
                errno = ELOOP;
                return FileDescriptor();
            }
            if (!OwnerMayFollow(info, folder.get(), owner)) {
                errno = EPERM;
                return FileDescriptor();
            }
            ssize_t length = ::readlinkat(next.get(), "", text, sizeof text);
            if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) {
                errno = length < 0 ? errno : ENAMETOOLONG;
                return FileDescriptor();
            }
            PushNamesFront(names, std::string_view(text, static_cast<std::size_t>(length)));
            if (length > 0 && text[0] == '/')
                folder = FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return FileDescriptor();
        }
        folder = std::move(next);
    }
    return folder;
}

// Whether the server's lock in the folder open at `folder` is held. A lock
// held by any process counts, and one that cannot be looked at counts as
// held.
Place LockIn(int folder)
{
    FileDescriptor fd(::openat(folder, "lock", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT ? Place::NO_SERVER : Place::SERVER_OR_UNKNOWN;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Place::SERVER_OR_UNKNOWN;
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_len = 1;
    if (::fcntl(fd.get(), F_OFD_GETLK, &query) != 0) {
        query = {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        query.l_len = 1;
        if (::fcntl(fd.get(), F_GETLK, &query) != 0)
            return Place::SERVER_OR_UNKNOWN;
    }
    return query.l_type != F_UNLCK ? Place::SERVER_OR_UNKNOWN : Place::NO_SERVER;
}

// What the server folder at `path` says, reached as the owner's: a folder
// that is not there, is reached only through another user's link, or is not
// the owner's alone (as the server makes it) holds no server of theirs.
Place ServerFolder(std::string_view path, uid_t owner)
{
    FileDescriptor folder = OpenAsOwner(path, owner);
    if (!folder)
        return errno == ENOENT || errno == ENOTDIR || errno == EPERM ? Place::NO_SERVER : Place::SERVER_OR_UNKNOWN;
    struct stat st;
    if (::fstat(folder.get(), &st) != 0)
        return Place::SERVER_OR_UNKNOWN;
    if (st.st_uid != owner || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return Place::NO_SERVER;
    return LockIn(folder.get());
}

// True for an absolute path whose last name is wine-XXXXXX, as the server's
// temporary folder is made.
bool IsRecordedFolder(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return false;
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (!name.starts_with(RECORDED_FOLDER_PREFIX) ||
        name.size() != RECORDED_FOLDER_PREFIX.size() + RECORDED_FOLDER_SUFFIX_SIZE)
        return false;
    for (char c : name.substr(RECORDED_FOLDER_PREFIX.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// What the server folder that the machine folder's record names says. A
// record that is not there, not a regular file, or names no such folder
// names no server; one that cannot be read counts as a server.
Place RecordedServer(int machineFd, uid_t owner)
{
    FileDescriptor fd(::openat(machineFd, RECORD_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd)
        return errno == ENOENT || errno == ELOOP ? Place::NO_SERVER : Place::SERVER_OR_UNKNOWN;
    if (::fstat(fd.get(), &st) != 0)
        return Place::SERVER_OR_UNKNOWN;
    if (!S_ISREG(st.st_mode))
        return Place::NO_SERVER;
    std::string text(MAX_RECORD_SIZE + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        ssize_t got = ::read(fd.get(), text.data() + size, text.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Place::SERVER_OR_UNKNOWN;
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    if (size > MAX_RECORD_SIZE)
        return Place::NO_SERVER;
    text.resize(size);
    if (text.ends_with('\n'))
        text.pop_back();
    return IsRecordedFolder(text) ? ServerFolder(text, owner) : Place::NO_SERVER;
}

}  // namespace

bool WineServerRunningIn(int machineFd)
{
    struct stat machine;
    if (::fstat(machineFd, &machine) != 0)
        return true;
    char legacy[128];
    std::snprintf(legacy, sizeof legacy, "/tmp/.wine-%u/server-%llx-%llx", static_cast<unsigned>(machine.st_uid),
                  static_cast<unsigned long long>(machine.st_dev), static_cast<unsigned long long>(machine.st_ino));
    return ServerFolder(legacy, machine.st_uid) == Place::SERVER_OR_UNKNOWN ||
           RecordedServer(machineFd, machine.st_uid) == Place::SERVER_OR_UNKNOWN;
}

bool WineServerRunning(const std::filesystem::path& root)
{
    FileDescriptor machine(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return machine && WineServerRunningIn(machine.get());
}

}  // namespace win::registry::detail
