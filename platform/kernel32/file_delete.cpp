/*
 * Deletes an examined file now, or records it for deletion at the machine's next start, after
 * re-checking that its name still names the examined regular file. Immediate deletion goes through
 * UnlinkExactly, while deferral appends a path pair to the pending operations value. The Windows
 * entry points store the status as the last error and return TRUE only on ERROR_SUCCESS.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/base/call_boundary.h"
#include "platform/kernel32/errhandlingapi.h"
#include "platform/kernel32/exact_unlink.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "platform/machine/machine.h"
#include "platform/machine/registry/machine_registry.h"

namespace win::paths {

namespace {

constexpr const char* SESSION_MANAGER_KEY = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* PENDING_OPERATIONS_VALUE = "PendingFileRenameOperations";

// ERROR_SUCCESS while the entry's name still names the file examined and
// it is a regular file; an entry never examined is refused.
DWORD CheckRegularFile(const Entry& examined, struct stat& info)
{
    if (!examined.examined)
        return ERROR_ACCESS_DENIED;
    if (!StillNamesExaminedFile(examined, info))
        return info.st_ino != 0 ? ERROR_FILE_INVALID : ERROR_FILE_NOT_FOUND;
    if (!S_ISREG(info.st_mode))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD DeleteExamined(const Entry& examined)
{
    return CallBoundary(DWORD{ERROR_NOT_ENOUGH_MEMORY}, [&]() -> DWORD {
        struct stat info {};
        if (DWORD status = CheckRegularFile(examined, info); status != ERROR_SUCCESS)
            return status;
        // A missing owner write bit is the read-only attribute; WhyNeverDeletable names a storage
        // or flag reason when one holds, otherwise plain access denied.
        if (!(info.st_mode & S_IWUSR)) {
            LONG undeletable = WhyNeverDeletable(examined);
            return undeletable != ERROR_SUCCESS ? static_cast<DWORD>(undeletable) : ERROR_ACCESS_DENIED;
        }
        return UnlinkExactly(examined, *examined.examined);
    });
}

DWORD DeferDeletionOfExamined(const Entry& examined)
{
    return CallBoundary(DWORD{ERROR_NOT_ENOUGH_MEMORY}, [&]() -> DWORD {
        // Checked first: on a machine never started again the record would never be acted on.
        if (!machine::InUse()->IsStartedAgain())
            return ERROR_NOT_SUPPORTED;
        struct stat info {};
        if (DWORD status = CheckRegularFile(examined, info); status != ERROR_SUCCESS)
            return status;
        if (LONG undeletable = WhyNeverDeletable(examined); undeletable != ERROR_SUCCESS)
            return static_cast<DWORD>(undeletable);
        std::vector<std::string> operation = {"\\??\\" + examined.windowsPath, ""};
        return static_cast<DWORD>(
            registry::AppendMultiString(SESSION_MANAGER_KEY, PENDING_OPERATIONS_VALUE, operation));
    });
}

}  // namespace win::paths

namespace win {

BOOL DeleteFileA(const paths::Entry& examined)
{
    DWORD status = paths::DeleteExamined(examined);
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

BOOL MoveFileExA(const paths::Entry& examined, LPCSTR lpNewFileName, DWORD dwFlags)
{
    // Only the deferred-delete form is supported; any other name or flag combination is rejected
    // without touching the file.
    DWORD status = lpNewFileName == nullptr && dwFlags == MOVEFILE_DELAY_UNTIL_REBOOT
                       ? paths::DeferDeletionOfExamined(examined)
                       : static_cast<DWORD>(ERROR_INVALID_PARAMETER);
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

}  // namespace win
