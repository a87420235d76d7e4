#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/crt/io.h"
#include "platform/kernel32/paths.h"

namespace win {

int _chmod(const char* path, int mode)
{
    std::optional<paths::Entry> entry = path ? paths::FindEntry(path) : std::nullopt;
    struct stat info {};
    if (!entry || ::fstatat(entry->directory.Get(), entry->linuxName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        errno = ENOENT;
        return -1;
    }
    mode_t permissions = info.st_mode & 07777;
    permissions = (mode & _S_IWRITE) ? permissions | S_IWUSR : permissions & ~(S_IWUSR | S_IWGRP | S_IWOTH);
    // Refused for a symbolic link: its target is not ours to change.
    return ::fchmodat(entry->directory.Get(), entry->linuxName.c_str(), permissions, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
}

}  // namespace win
