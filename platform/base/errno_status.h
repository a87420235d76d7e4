// The platform's status for a system errno: the one table, so that a
// read-only disk is "read-only" wherever it is met.
#pragma once

#include <cerrno>

#include "platform/base/windef.h"

namespace win {

// The status of error. An errno that says nothing of its own (EIO and the
// rare others) gives `otherwise`: the caller's word for its step
// failing, such as ERROR_CANTWRITE for a write.
inline LONG StatusOfErrno(int error, LONG otherwise = ERROR_IO_DEVICE)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY:
        return ERROR_BUSY;
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case ENXIO:
    case ENODEV:
        return ERROR_DEV_NOT_EXIST;
    case EISDIR:
        return ERROR_DIRECTORY;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return otherwise;
    }
}

}  // namespace win
