#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/crt/append_steps.h"
#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"

namespace win {

namespace {

// Takes back the last `written` bytes that this descriptor appended, so
// that the file ends where it ended before; only while nothing was
// appended after them.
void TakeBack(int fd, off_t written)
{
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (end >= written && ::fstat(fd, &info) == 0 && info.st_size == end)
        (void)::ftruncate(fd, end - written);
}

// Writes the whole buffer; -1 with errno set when a write fails, with
// `written` telling how much went out before.
int WriteAll(int fd, const char* bytes, unsigned int count, off_t& written)
{
    written = 0;
    while (written < count) {
        ssize_t result = ::write(fd, bytes + written, count - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return -1;
        written += result;
    }
    return static_cast<int>(count);
}

}  // namespace

int _write(int fd, const void* buffer, unsigned int count)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    off_t written = 0;
    int result = WriteAll(fd, static_cast<const char*>(buffer), count, written);
    if (flags & O_APPEND) {
        if (result < 0 && written > 0) {
            int error = errno;
            TakeBack(fd, written);
            errno = error;
        }
        crt::detail::RunAppendHook(crt::detail::AppendStep::Written);
    }
    return result;
}

int _fstat(int fd, struct _stat* buffer)
{
    struct stat info {};
    if (!buffer || ::fstat(fd, &info) != 0)
        return -1;
    buffer->st_dev = info.st_dev;
    buffer->st_ino = info.st_ino;
    return 0;
}

int _fileno(::FILE* stream)
{
    return stream ? ::fileno(stream) : -1;
}

}  // namespace win
