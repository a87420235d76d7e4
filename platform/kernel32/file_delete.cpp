#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/call_boundary.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/paths.h"
#include "platform/machine/machine.h"
#include "platform/machine/registry/machine_registry.h"

namespace win {

namespace {

constexpr const char* SESSION_MANAGER_KEY = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* PENDING_OPERATIONS_VALUE = "PendingFileRenameOperations";

// The regular file that a path names, and, for the examined file, only while
// its name still names the file examined. Symbolic links and other entries
// are never deleted.
std::optional<paths::Entry> FindRegularFile(LPCSTR fileName, struct stat& info)
{
    if (!fileName)
        return std::nullopt;
    std::optional<paths::Entry> entry = paths::FindEntry(fileName);
    if (!entry || !paths::StillNamesExaminedFile(*entry, info) || !S_ISREG(info.st_mode))
        return std::nullopt;
    return entry;
}

}  // namespace

// The read-only attribute is the owner's write permission: a file without it
// is not deleted, as on Windows.
BOOL DeleteFileA(LPCSTR fileName)
{
    return CallBoundary(BOOL{FALSE}, [&]() -> BOOL {
        struct stat info {};
        std::optional<paths::Entry> entry = FindRegularFile(fileName, info);
        if (!entry || !(info.st_mode & S_IWUSR))
            return FALSE;
        return ::unlinkat(entry->directory->fd.Get(), entry->linuxName.c_str(), 0) == 0 ? TRUE : FALSE;
    });
}

// The pending operation names the file by its path as listed, so that it
// cannot name a case twin or any other file. A machine that is never started
// again carries out no pending operation: there the call fails.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags)
{
    return CallBoundary(BOOL{FALSE}, [&]() -> BOOL {
        if (newFileName || flags != MOVEFILE_DELAY_UNTIL_REBOOT || !machine::IsStartedAgain())
            return FALSE;
        struct stat info {};
        std::optional<paths::Entry> entry = FindRegularFile(existingFileName, info);
        if (!entry)
            return FALSE;
        std::vector<std::string> operation = {"\\??\\" + entry->windowsPath, ""};
        return registry::AppendMultiString(SESSION_MANAGER_KEY, PENDING_OPERATIONS_VALUE, operation) == ERROR_SUCCESS
                   ? TRUE
                   : FALSE;
    });
}

}  // namespace win
