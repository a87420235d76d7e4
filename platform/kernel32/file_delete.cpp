#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/advapi32/machine_registry.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/paths.h"

namespace win {

namespace {

constexpr const char* kSessionManagerKey = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingOperationsValue = "PendingFileRenameOperations";

// The regular file that a path names; symbolic links and other entries are
// never deleted.
std::optional<paths::Entry> FindRegularFile(LPCSTR fileName, struct stat& info)
{
    if (!fileName)
        return std::nullopt;
    std::optional<paths::Entry> entry = paths::FindEntry(fileName);
    if (!entry || ::fstatat(entry->directory.Get(), entry->linuxName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(info.st_mode))
        return std::nullopt;
    return entry;
}

}  // namespace

// The read-only attribute is the owner's write permission: a file without it
// is not deleted, as on Windows.
BOOL DeleteFileA(LPCSTR fileName)
{
    struct stat info {};
    std::optional<paths::Entry> entry = FindRegularFile(fileName, info);
    if (!entry || !(info.st_mode & S_IWUSR))
        return FALSE;
    return ::unlinkat(entry->directory.Get(), entry->linuxName.c_str(), 0) == 0 ? TRUE : FALSE;
}

// The pending operation names the file by its path as listed, so that it
// cannot name a case twin or any other file.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags)
{
    if (newFileName || flags != MOVEFILE_DELAY_UNTIL_REBOOT)
        return FALSE;
    struct stat info {};
    std::optional<paths::Entry> entry = FindRegularFile(existingFileName, info);
    if (!entry)
        return FALSE;
    std::vector<std::string> operation = {"\\??\\" + entry->windowsPath, ""};
    return registry::AppendMultiString(kSessionManagerKey, kPendingOperationsValue, operation) == ERROR_SUCCESS
               ? TRUE : FALSE;
}

}  // namespace win
