/*
 * Removes the file of an event by its name, but only while that name still leads to the inode that
 * was examined. It opens the parent folder by path without following links, builds a paths::Entry
 * and a FileIdentity from the event's stat result and descriptor, and hands both to
 * paths::UnlinkExactly.
 */
#include "guard/exact_removal.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/errno_status.h"
#include "platform/kernel32/exact_unlink.h"

using namespace win;

namespace {

// The folder, with no symbolic link followed on the way.
paths::UniqueFd OpenFolderNoLinks(const std::string& path)
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // Any symbolic or magic link anywhere on the path makes openat2 fail rather than be followed.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do
        fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    return paths::UniqueFd(static_cast<int>(fd));
}

}  // namespace

DWORD RemoveExaminedFile(const std::shared_ptr<CGuardEvent>& event)
{
    // A link count of zero at fstat time means the file had no name left to remove.
    if (event->info.st_nlink == 0)
        return ERROR_FILE_NOT_FOUND;
    std::size_t nSlash = event->path.rfind('/');
    // A path with no slash or ending in one, such as "/a/", names no entry to unlink.
    if (nSlash == std::string::npos || nSlash + 1 == event->path.size())
        return ERROR_FILE_INVALID;
    auto folder = std::make_shared<paths::DirectoryHandle>();
    // For "/a", nSlash is 0, so the folder is "/" and the name is "a".
    folder->fd = OpenFolderNoLinks(nSlash == 0 ? "/" : event->path.substr(0, nSlash));
    if (!folder->fd.Valid())
        return StatusOfErrno(errno, ERROR_PATH_NOT_FOUND);
    folder->windowsPath = event->path.substr(0, nSlash);
    folder->device = event->info.st_dev;

    paths::Entry entry;
    entry.directory = folder;
    entry.linuxName = event->path.substr(nSlash + 1);
    entry.windowsPath = event->path;
    entry.exists = true;
    paths::FileIdentity identity;
    identity.device = event->info.st_dev;
    identity.inode = event->info.st_ino;
    // The aliasing constructor shares ownership of the event, so the descriptor stays open as long
    // as identity.held does.
    identity.held = std::shared_ptr<const paths::UniqueFd>(event, &event->fd);
    identity.mode = event->info.st_mode & 07777;
    entry.examined = identity;
    // Only the owner's write bit lets a removal through; the descriptor is
    // the examined file itself.
    bool bMadeWritable = !(event->info.st_mode & S_IWUSR) && ::fchmod(event->fd.Get(), identity.mode | S_IWUSR) == 0;
    DWORD status = paths::UnlinkExactly(entry, identity);
    // A failed removal gives back the mode found at fstat.
    if (status != ERROR_SUCCESS && bMadeWritable)
        ::fchmod(event->fd.Get(), identity.mode);
    return status;
}
