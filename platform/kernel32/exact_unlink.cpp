#include "platform/kernel32/exact_unlink.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/errno_status.h"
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

constexpr const char* EXAMINED_NAME = "examined";

// A folder of the deletion's own beside the entry (the same file system),
// mode 0700 and held open, so that no one else can change what is in it.
// Removed when it is empty again.
class PrivateFolder {
public:
    explicit PrivateFolder(int directory) : m_directory(directory)
    {
        if (TakeUniqueName(".orvane-", ".del", m_name, [&](const std::string& candidate) {
                return ::mkdirat(directory, candidate.c_str(), 0700);
            }) != 0)
            return;
        m_fd = UniqueFd(::openat(directory, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!m_fd.Valid() || ::fstat(m_fd.Get(), &info) != 0 || info.st_uid != ::geteuid() ||
            (info.st_mode & 07777) != 0700) {
            // Another folder took its name before it was opened.
            m_fd.Reset();
            errno = EACCES;
        }
    }
    ~PrivateFolder()
    {
        if (m_fd.Valid() && !m_bKept)
            ::unlinkat(m_directory, m_name.c_str(), AT_REMOVEDIR);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    int Fd() const { return m_fd.Get(); }
    // Leaves the folder with what it holds.
    void Keep() { m_bKept = true; }

private:
    int m_directory;
    std::string m_name;
    UniqueFd m_fd;
    bool m_bKept = false;
};

// A refused rename or unlink says why where the storage or the file's
// flags tell more than "denied".
DWORD StatusOf(int error, const Entry& entry)
{
    if (error == EPERM || error == EACCES) {
        LONG undeletable = WhyNeverDeletable(entry);
        return undeletable != ERROR_SUCCESS ? undeletable : ERROR_ACCESS_DENIED;
    }
    return StatusOfErrno(error, ERROR_ACCESS_DENIED);
}

}  // namespace

int RenameWithoutReplacing(int fromFolder, const std::string& from, int toFolder, const std::string& to)
{
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    struct stat existing {};
    if (::fstatat(toFolder, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str());
}

LONG WhyNeverDeletable(const Entry& entry)
{
    int directory = entry.directory->fd.Get();
    struct statvfs storage {};
    if (::fstatvfs(directory, &storage) == 0 && (storage.f_flag & ST_RDONLY))
        return ERROR_WRITE_PROTECT;
    if (IsImmutableOrAppendOnly(directory, ".") || IsImmutableOrAppendOnly(directory, entry.linuxName.c_str()))
        return ERROR_FILE_READ_ONLY;
    return ERROR_SUCCESS;
}

DWORD UnlinkExactly(const Entry& entry, const FileIdentity& identity)
{
    int directory = entry.directory->fd.Get();
    PrivateFolder aside(directory);
    if (aside.Fd() < 0)
        return StatusOf(errno, entry);
    if (RenameWithoutReplacing(directory, entry.linuxName, aside.Fd(), EXAMINED_NAME) != 0)
        return StatusOf(errno, entry);
    struct stat moved {};
    bool examined = ::fstatat(aside.Fd(), EXAMINED_NAME, &moved, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(moved.st_mode) &&
                    moved.st_dev == identity.device && moved.st_ino == identity.inode;
    DWORD status = ERROR_FILE_INVALID;
    if (examined && !(moved.st_mode & S_IWUSR))
        status = ERROR_ACCESS_DENIED;
    else if (examined && ::unlinkat(aside.Fd(), EXAMINED_NAME, 0) == 0)
        return ERROR_SUCCESS;
    else if (examined)
        status = StatusOf(errno, entry);
    // Where the name was taken meanwhile, what was moved stays in the folder.
    if (RenameWithoutReplacing(aside.Fd(), EXAMINED_NAME, directory, entry.linuxName) != 0)
        aside.Keep();
    return status;
}

}  // namespace win::paths
