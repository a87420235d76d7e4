// From errno to the platform's status to the words a person reads: one
// table, so that a read-only disk says "read-only" wherever it is met, and
// the words that depend on the target.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errno_status.h"
#include "scan/scan.h"

using namespace win;

namespace {

struct StatusCase {
    int error;
    LONG status;
    const char* reason;
};

TEST(ReasonText, EachErrnoHasItsStatusAndWords)
{
    const StatusCase CASES[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND, "file not found"},
        {ENOTDIR, ERROR_PATH_NOT_FOUND, "path not found"},
        {EACCES, ERROR_ACCESS_DENIED, "access denied"},
        {EPERM, ERROR_ACCESS_DENIED, "access denied"},
        {EROFS, ERROR_WRITE_PROTECT, "read-only storage"},
        {ENOSPC, ERROR_DISK_FULL, "disk full"},
        {EDQUOT, ERROR_DISK_FULL, "disk full"},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES, "too many files open"},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES, "too many files open"},
        {EBUSY, ERROR_BUSY, "busy"},
        {ETXTBSY, ERROR_SHARING_VIOLATION, "in use by another program"},
        {ELOOP, ERROR_CANT_RESOLVE_FILENAME, "a symbolic link, which is not followed"},
        {ENXIO, ERROR_DEV_NOT_EXIST, "not a regular file"},
        {EISDIR, ERROR_DIRECTORY, "a folder"},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, "name too long"},
        {EFBIG, ERROR_FILE_TOO_LARGE, "file too large"},
        {EIO, ERROR_IO_DEVICE, "I/O error"},
        // As some files of /proc answer a read.
        {EINVAL, ERROR_INVALID_PARAMETER, "the system refused the request as invalid for this file"},
    };
    for (const StatusCase& c : CASES) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(StatusOfErrno(c.error), c.status);
        EXPECT_EQ(std::string(ReasonText(static_cast<DWORD>(StatusOfErrno(c.error)))), c.reason);
    }
}

// No errno reaches a person as a bare number.
TEST(ReasonText, EveryErrnoHasWords)
{
    for (int error = 1; error < 134; ++error)
        EXPECT_FALSE(std::string(ReasonText(static_cast<DWORD>(StatusOfErrno(error)))).starts_with("error ")) << error;
}

TEST(ReasonText, AnErrnoWithoutWordsOfItsOwnGivesTheCallersStatus)
{
    EXPECT_EQ(StatusOfErrno(EIO, ERROR_CANTWRITE), ERROR_CANTWRITE);
    EXPECT_EQ(StatusOfErrno(EROFS, ERROR_CANTWRITE), ERROR_WRITE_PROTECT);
    EXPECT_EQ(StatusOfErrno(0, ERROR_CANTWRITE), ERROR_SUCCESS);
}

// Only a Wine prefix has a next start to speak of, and only its registry a
// Wine server that holds it.
TEST(ReasonText, WordsFollowTheTarget)
{
    ScanTarget prefix;
    ScanTarget folder;
    folder.kind = ScanTarget::FOLDER;
    ScanTarget offline;
    offline.kind = ScanTarget::OFFLINE_WINDOWS;
    EXPECT_EQ(std::string(RemovalReason(ERROR_WRITE_PROTECT, prefix)),
              "the next start could not delete it either: read-only storage");
    EXPECT_EQ(std::string(RemovalReason(ERROR_FILE_READ_ONLY, folder)), "it or its folder is immutable or append-only");
    EXPECT_EQ(std::string(RemovalReason(ERROR_ACCESS_DENIED, prefix)), "access denied");
    EXPECT_EQ(std::string(RegistryReason(ERROR_WRITE_PROTECT, offline)), "its file is on read-only storage");
    EXPECT_EQ(std::string(RegistryReason(ERROR_SHARING_VIOLATION, prefix)),
              "a Windows program is running on this machine");
    EXPECT_EQ(std::string(RegistryReason(ERROR_SHARING_VIOLATION, offline)),
              "its file was replaced or changed while it was repaired");
}

}  // namespace
