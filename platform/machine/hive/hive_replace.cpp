/*
 * Writes a new registry file beside the old one and renames it over it. CreateBeside makes a file
 * with a unique name, and WriteReplacement gives it the old file's owner, group, mode and content
 * and syncs it. ReplaceHive then passes it to ReplaceExactly along with the held original. A test
 * hook can run between writing and renaming.
 */
#include "platform/machine/hive/hive_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>

#include "platform/base/replace_exactly.h"
#include "platform/base/unique_name.h"
#include "platform/machine/hive/hive_file.h"

namespace win::hive::detail {

namespace {

std::mutex g_hookMutex;
std::function<void()> g_beforeRename;

// Creates a new, empty file of a name that no other file has, beside
// `fileName`: <fileName>.<random hex>.new; -1 with errno set when none can be made.
int CreateBeside(int folderFd, const std::string& fileName, std::string& name)
{
    return CreateWithUniqueName(folderFd, fileName + ".", ".new", O_WRONLY, name);
}

// The hook is copied under the lock and run outside it, so it may call SetBeforeRenameHook without
// deadlocking.
void RunBeforeRenameHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_beforeRename;
    }
    if (hook)
        hook();
}

// Fills the new file and gives it the old one's owner, group and mode.
LONG WriteReplacement(int fd, const struct stat& original, int content)
{
    if (::fchown(fd, original.st_uid, original.st_gid) != 0 || ::fchmod(fd, original.st_mode & 07777) != 0)
        return WriteStatus(errno);
    // The content is read from its start, whatever offset it was left at.
    if (::lseek(content, 0, SEEK_SET) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    switch (CopyToEnd(content, fd, std::numeric_limits<off_t>::max())) {
    case CopyFailure::None:
        break;
    case CopyFailure::Read:
    case CopyFailure::TooLarge:
        return ERROR_NOT_ENOUGH_MEMORY;
    case CopyFailure::Write:
        return WriteStatus(errno);
    }
    // The new file is synced so its bytes are on disk before the rename can point the name at it.
    return ::fsync(fd) == 0 ? ERROR_SUCCESS : WriteStatus(errno);
}

}  // namespace

LONG ReplaceHive(int folderFd, const std::string& fileName, const HiveCopy& original, int content)
{
    std::string temporary;
    FileDescriptor fd(CreateBeside(folderFd, fileName, temporary));
    if (!fd)
        return WriteStatus(errno);
    struct stat created {};
    LONG status = WriteReplacement(fd.get(), original.original, content);
    if (status == ERROR_SUCCESS && ::fstat(fd.get(), &created) != 0)
        status = WriteStatus(errno);
    if (status != ERROR_SUCCESS) {
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return status;
    }
    RunBeforeRenameHook();
    switch (ReplaceExactly(folderFd, temporary, fileName, original.file.get(), original.original, created)) {
    case Replacement::Done:
        ::fsync(folderFd);
        return ERROR_SUCCESS;
    case Replacement::Changed:
        return ERROR_FILE_INVALID;
    case Replacement::Failed:
        break;
    }
    return WriteStatus(errno);
}

void SetBeforeRenameHook(std::function<void()> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_beforeRename = std::move(hook);
}

}  // namespace win::hive::detail
