#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/call_boundary.h"
#include "platform/crt/io.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/paths.h"

namespace win {

// Acts on the file the path names only when it is a regular file and, for
// the examined file, only while its name still names the file examined: the
// permission change goes through the file opened, never through a link.
int _chmod(const char* path, int mode)
{
    return CallBoundary(int{-1}, [&]() -> int {
        std::optional<paths::Entry> entry = path ? paths::FindEntry(path) : std::nullopt;
        struct stat info {};
        if (!entry || !paths::StillNamesExaminedFile(*entry, info)) {
            errno = ENOENT;
            return -1;
        }
        if (!S_ISREG(info.st_mode)) {
            errno = EPERM;
            return -1;
        }
        paths::UniqueFd file(::openat(entry->directory->fd.Get(), entry->linuxName.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!file.Valid() || ::fstat(file.Get(), &opened) != 0 || opened.st_dev != info.st_dev ||
            opened.st_ino != info.st_ino) {
            errno = ENOENT;
            return -1;
        }
        mode_t permissions = opened.st_mode & 07777;
        permissions = (mode & _S_IWRITE) ? permissions | S_IWUSR : permissions & ~(S_IWUSR | S_IWGRP | S_IWOTH);
        return ::fchmod(file.Get(), permissions) == 0 ? 0 : -1;
    });
}

}  // namespace win
