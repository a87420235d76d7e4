/*
 * Maps an errno to the platform error code, folding related errnos together (EACCES with EPERM,
 * ENOSPC with EDQUOT) and reporting any errno not listed as ERROR_IO_DEVICE.
 */
#include "platform/kernel32/error_code.h"

#include <cerrno>

namespace win {

DWORD ErrorCodeOf(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        // A path component that is not a directory is reported as a missing path, not a missing
        // file.
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case ENXIO:
    case ENODEV:
        return ERROR_BAD_FILE_TYPE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_IO_DEVICE;
    }
}

}  // namespace win
