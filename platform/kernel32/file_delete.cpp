#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/call_boundary.h"
#include "platform/kernel32/errhandlingapi.h"
#include "platform/kernel32/exact_unlink.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/paths.h"
#include "platform/machine/machine.h"
#include "platform/machine/registry/machine_registry.h"

namespace win {

namespace {

constexpr const char* SESSION_MANAGER_KEY = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* PENDING_OPERATIONS_VALUE = "PendingFileRenameOperations";

// The examined file handed over for the path, while its name still names
// the file examined (ERROR_FILE_INVALID otherwise). A path for which no
// examined file was handed over is refused (ERROR_ACCESS_DENIED). Symbolic
// links and other entries are never deleted.
const paths::Entry* FindRegularFile(LPCSTR fileName, struct stat& info)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const paths::Entry* entry = paths::HandedEntryNamed(fileName);
    if (!entry) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!paths::StillNamesExaminedFile(*entry, info)) {
        SetLastError(info.st_ino != 0 ? ERROR_FILE_INVALID : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return entry;
}

}  // namespace

// Deletes the very file examined: see UnlinkExactly. The read-only
// attribute is the owner's write permission: a file without it is not
// deleted, as on Windows.
BOOL DeleteFileA(LPCSTR fileName)
{
    return CallBoundary(BOOL{FALSE}, [&]() -> BOOL {
        struct stat info {};
        const paths::Entry* entry = FindRegularFile(fileName, info);
        if (!entry)
            return FALSE;
        if (!(info.st_mode & S_IWUSR)) {
            LONG undeletable = paths::WhyNeverDeletable(*entry);
            SetLastError(undeletable != ERROR_SUCCESS ? undeletable : ERROR_ACCESS_DENIED);
            return FALSE;
        }
        DWORD status = paths::UnlinkExactly(*entry, *entry->examined);
        SetLastError(status);
        return status == ERROR_SUCCESS ? TRUE : FALSE;
    });
}

// The pending operation names the file by its path as listed, so that it
// cannot name a case twin or any other file. A machine that is never started
// again carries out no pending operation: there the call fails.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags)
{
    return CallBoundary(BOOL{FALSE}, [&]() -> BOOL {
        if (newFileName || flags != MOVEFILE_DELAY_UNTIL_REBOOT) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!machine::InUse()->IsStartedAgain()) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        struct stat info {};
        const paths::Entry* entry = FindRegularFile(existingFileName, info);
        if (!entry)
            return FALSE;
        if (LONG undeletable = paths::WhyNeverDeletable(*entry); undeletable != ERROR_SUCCESS) {
            SetLastError(undeletable);
            return FALSE;
        }
        std::vector<std::string> operation = {"\\??\\" + entry->windowsPath, ""};
        LONG status = registry::AppendMultiString(SESSION_MANAGER_KEY, PENDING_OPERATIONS_VALUE, operation);
        SetLastError(static_cast<DWORD>(status));
        return status == ERROR_SUCCESS ? TRUE : FALSE;
    });
}

}  // namespace win
