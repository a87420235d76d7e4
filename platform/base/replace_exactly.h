// Puts a new file in the place of the very file that was read, and of no
// other: not one renamed over it meanwhile, nor one written into since.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace win {

// What tells one version of a file from another: the file, its size and
// the time of its last write.
inline bool SameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Replacement { Done, Changed, Failed };

namespace detail {

inline bool Lstat(int folder, const std::string& name, struct stat& st)
{
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace detail

// Makes `temporary` (the new file, `created` as it is now) the file `name`
// of the folder, provided `name` still names the file held open as `held`,
// unchanged since it was read as `read`. That is checked through the held
// descriptor just before the two names are exchanged, and what comes out
// under `temporary` is checked again: the file read is unlinked, anything
// else is exchanged back. Changed when the file was not the one read (the
// folder is then as it was, the new file gone); Failed with errno set when
// the exchange could not be made. Where the file system cannot exchange
// names, the new file is renamed over the old one just after the check.
inline Replacement ReplaceExactly(int folder, const std::string& temporary, const std::string& name, int held,
                                  const struct stat& read, const struct stat& created)
{
    auto heldUnchanged = [&] {
        struct stat now {};
        return ::fstat(held, &now) == 0 && SameVersion(now, read);
    };
    auto giveUp = [&](Replacement result) {
        int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        errno = error;
        return result;
    };
    struct stat named {};
    if (!heldUnchanged() || !detail::Lstat(folder, name, named) || !SameFile(named, read))
        return giveUp(Replacement::Changed);
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return giveUp(Replacement::Failed);
        if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
            return giveUp(Replacement::Failed);
        return Replacement::Done;
    }
    // `temporary` now names what `name` named at the exchange.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat out {};
        if (!detail::Lstat(folder, temporary, out))
            return Replacement::Changed;
        if (SameFile(out, created))
            return giveUp(Replacement::Changed);  // the new file came back: `name` is as it was
        if (SameFile(out, read) && heldUnchanged()) {
            ::unlinkat(folder, temporary.c_str(), 0);
            return Replacement::Done;
        }
        if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0)
            return Replacement::Changed;
    }
    return Replacement::Changed;
}

}  // namespace win
