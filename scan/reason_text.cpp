/*
 * Words for platform status codes, as the reason a file, folder or registry repair was left.
 * ReasonText serves files, and RemovalReason builds on it. RegistryReason has its own words for
 * the same codes, since they mean something else for a hive.
 */
#include "scan/scan.h"

using namespace win;

// Each code listed gets a fixed phrase. Any other code is shown by its number: 1234 gives "error
// 1234".
CString ReasonText(DWORD dwError)
{
    switch (static_cast<LONG>(dwError)) {
    case ERROR_FILE_NOT_FOUND:
        return "file not found";
    case ERROR_PATH_NOT_FOUND:
        return "path not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_SHARING_VIOLATION:
        return "in use by another program";
    case ERROR_BUSY:
        return "busy";
    case ERROR_DISK_FULL:
        return "disk full";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many files open";
    case ERROR_IO_DEVICE:
        return "I/O error";
    case ERROR_WRITE_PROTECT:
        return "read-only storage";
    case ERROR_FILE_READ_ONLY:
        return "it or its folder is immutable or append-only";
    // Same words that MoveOrRemove gives for a file that changed before it could be moved.
    case ERROR_FILE_INVALID:
        return "it changed after it was examined";
    case ERROR_CANT_RESOLVE_FILENAME:
        return "a symbolic link, which is not followed";
    case ERROR_DEV_NOT_EXIST:
        return "not a regular file";
    case ERROR_DIRECTORY:
        return "a folder";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    case ERROR_FILENAME_EXCED_RANGE:
        return "name too long";
    case ERROR_FILE_TOO_LARGE:
        return "file too large";
    case ERROR_NOT_SUPPORTED:
        return "not supported on this machine";
    case ERROR_INVALID_PARAMETER:
        return "the system refused the request as invalid for this file";
    default: {
        CString strText;
        // Printed as unsigned decimal, so a code with its top bit set shows as a large positive
        // number, never a negative one.
        strText.Format("error %lu", static_cast<unsigned long>(dwError));
        return strText;
    }
    }
}

// Where a next start would carry out a deferral, a file that it could not
// delete either says so.
CString RemovalReason(DWORD dwError, const ScanTarget& target)
{
    LONG lError = static_cast<LONG>(dwError);
    // The prefix is added only for a target with a next start and only for the two storage
    // refusals. ERROR_WRITE_PROTECT there gives "the next start could not delete it either:
    // read-only storage"; any other code or target gives ReasonText alone.
    if (target.HasNextStart() && (lError == ERROR_WRITE_PROTECT || lError == ERROR_FILE_READ_ONLY))
        return "the next start could not delete it either: " + ReasonText(dwError);
    return ReasonText(dwError);
}

// Codes not listed give one generic clause with no number, unlike ReasonText's default.
CString RegistryReason(LONG lResult, const ScanTarget& target)
{
    switch (lResult) {
    // The same code is read by target kind: for an offline installation the hive file itself
    // changed, while on any other machine a running Windows program holds it.
    case ERROR_SHARING_VIOLATION:
        if (target.kind == ScanTarget::OFFLINE_WINDOWS)
            return "its file was replaced or changed while it was repaired";
        return "a Windows program is running on this machine";
    case ERROR_LOCK_VIOLATION:
        return "the registry is in use by another program";
    case ERROR_FILE_INVALID:
        return "the registry changed during the scan";
    case ERROR_REGISTRY_CORRUPT:
        return "its hive is damaged: its header does not agree with the file";
    case ERROR_CANTREAD:
        return "the changed hive did not read back as it should, so the original was kept";
    case ERROR_ACCESS_DENIED:
        return "access to it was denied";
    case ERROR_BADDB:
        return "its file could not be read";
    case ERROR_BAD_FILE_TYPE:
        return "its file is not a regular file";
    case ERROR_FILE_TOO_LARGE:
        return "its file is larger than 256 MiB";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    case ERROR_REGISTRY_IO_FAILED:
        return "its hive still has changes waiting in its log files, which Windows makes at its next start";
    case ERROR_WRITE_PROTECT:
        return "its file is on read-only storage";
    case ERROR_DISK_FULL:
        return "the disk is full";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many files are open";
    // A registry of the Windows 95 family is reported, never written, so this code marks a change
    // refused for that reason.
    case ERROR_NOT_SUPPORTED:
        return "the registry files of the Windows 95 family are never written here";
    default:
        return "its file could not be written";
    }
}
