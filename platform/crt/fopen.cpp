#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/crt/file_stream.h"
#include "platform/kernel32/paths.h"

namespace win {

namespace {

// Opening never follows a symbolic link and never waits on a FIFO.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

::FILE* Fail(int error)
{
    errno = error;
    return nullptr;
}

}  // namespace

::FILE* fopen(const char* fileName, const char* mode)
{
    if (!fileName || !mode)
        return Fail(EINVAL);
    bool append = std::strcmp(mode, "ab+") == 0;
    if (!append && std::strcmp(mode, "rb") != 0)
        return Fail(EINVAL);
    std::optional<paths::Entry> entry = append ? paths::FindOrNameEntry(fileName) : paths::FindEntry(fileName);
    if (!entry)
        return Fail(ENOENT);
    int directory = entry->directory.Get();
    const char* name = entry->linuxName.c_str();

    // Look before opening: opening a device node can have effects of its own.
    struct stat info {};
    if (entry->exists) {
        if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return Fail(ENOENT);
        if (!S_ISREG(info.st_mode) || (append && !(info.st_mode & S_IWUSR)))
            return Fail(EACCES);
    }
    int flags = kOpenFlags | (append ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY);
    paths::UniqueFd fd(::openat(directory, name, flags, 0666));
    if (!fd.Valid())
        return nullptr;
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Fail(EACCES);
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    ::FILE* stream = ::fdopen(fd.Get(), append ? "ab+" : "rb");
    if (stream)
        fd.Release();
    return stream;
}

}  // namespace win
