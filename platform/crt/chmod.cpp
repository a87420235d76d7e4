#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/call_boundary.h"
#include "platform/crt/failure.h"
#include "platform/crt/io.h"
#include "platform/kernel32/examined_file.h"

namespace win {

// Acts only while the entry's name still names the file examined and it is
// a regular file: the permission change goes through the file held open
// since its examination, never through a link, and never to a file with
// other names.
int _chmod(const paths::Entry& examined, int mode)
{
    return CallBoundary(int{-1}, [&]() -> int {
        if (!examined.examined)
            return crt::detail::Fail(EACCES, -1);
        struct stat info {};
        if (!paths::StillNamesExaminedFile(examined, info))
            return crt::detail::Fail(ENOENT, -1);
        if (!S_ISREG(info.st_mode))
            return crt::detail::Fail(EPERM, -1);
        // The mode belongs to every name of the file: one with other names,
        // perhaps another user's, keeps it.
        if (info.st_nlink > 1)
            return crt::detail::Fail(EMLINK, -1);
        int file = examined.examined->held->Get();
        mode_t permissions = info.st_mode & 07777;
        permissions = (mode & _S_IWRITE) ? permissions | S_IWUSR : permissions & ~(S_IWUSR | S_IWGRP | S_IWOTH);
        return ::fchmod(file, permissions) == 0 ? 0 : crt::detail::Fail(errno, -1);
    });
}

}  // namespace win
