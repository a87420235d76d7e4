#include "platform/kernel32/exact_unlink.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/unique_name.h"

namespace win::paths {

namespace {

constexpr int PROBE_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool IsImmutableOrAppendOnly(int directory, const char* name)
{
    UniqueFd fd(::openat(directory, name, PROBE_FLAGS));
    int flags = 0;
    return fd.Valid() && ::ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Renames, never over an existing entry. Where the file system cannot rename
// without replacing, the name is one nobody else can know beforehand.
int RenameWithoutReplacing(int directory, const std::string& from, const std::string& to)
{
    if (::renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    struct stat existing {};
    if (::fstatat(directory, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(directory, from.c_str(), directory, to.c_str());
}

// Renames the entry aside to a fresh name of the same folder.
bool RenameAside(int directory, const std::string& name, std::string& aside)
{
    return TakeUniqueName(".orvane-", ".del", aside, [&](const std::string& candidate) {
               return RenameWithoutReplacing(directory, name, candidate);
           }) == 0;
}

DWORD StatusOf(int error, const Entry& entry)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EPERM:
    case EACCES:
        return NextStartCannotDelete(entry) ? ERROR_WRITE_PROTECT : ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

}  // namespace

bool NextStartCannotDelete(const Entry& entry)
{
    int directory = entry.directory->fd.Get();
    struct statvfs storage {};
    if (::fstatvfs(directory, &storage) == 0 && (storage.f_flag & ST_RDONLY))
        return true;
    return IsImmutableOrAppendOnly(directory, ".") || IsImmutableOrAppendOnly(directory, entry.linuxName.c_str());
}

DWORD UnlinkExactly(const Entry& entry, const FileIdentity& identity)
{
    int directory = entry.directory->fd.Get();
    std::string aside;
    if (!RenameAside(directory, entry.linuxName, aside))
        return StatusOf(errno, entry);
    struct stat renamed {};
    bool examined = ::fstatat(directory, aside.c_str(), &renamed, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(renamed.st_mode) && renamed.st_dev == identity.device && renamed.st_ino == identity.inode;
    DWORD status = ERROR_FILE_INVALID;
    if (examined && !(renamed.st_mode & S_IWUSR))
        status = ERROR_ACCESS_DENIED;
    else if (examined && ::unlinkat(directory, aside.c_str(), 0) == 0)
        return ERROR_SUCCESS;
    else if (examined)
        status = StatusOf(errno, entry);
    RenameWithoutReplacing(directory, aside, entry.linuxName);
    return status;
}

}  // namespace win::paths
