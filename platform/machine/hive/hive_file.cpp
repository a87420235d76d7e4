/*
 * Reads a registry file into a private memory file for parsing. CopyHive opens the name without
 * following links and checks that it is a regular file within MAX_HIVE_SIZE. It then copies the
 * file with CopyToEnd, and ReadWhole confirms nothing changed meanwhile. The held descriptor and
 * its stat stay in the HiveCopy for a later replacement. ReadStatus and WriteStatus turn errno
 * values into registry status codes.
 */
#include "platform/machine/hive/hive_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/errno_status.h"
#include "platform/base/failure_safe.h"
#include "platform/base/replace_exactly.h"

namespace win::hive::detail {

namespace {

constexpr std::size_t COPY_BUFFER_SIZE = std::size_t{1} << 20;

// Rejects names that would not stay a single entry of folderFd: empty, ".", "..", any slash, or an
// embedded NUL.
bool IsOneComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// ERROR_SUCCESS when the copy holds the file as it was opened, which is
// still as it was: ERROR_FILE_INVALID when it was written meanwhile.
LONG ReadWhole(HiveCopy& copy)
{
    struct stat now {
    }, copied{};
    if (::fstat(copy.file.get(), &now) != 0 || ::fstat(copy.memory.get(), &copied) != 0)
        return ReadStatus(errno);
    // SameVersion must still hold against the stat taken at open, and the copy must hold exactly
    // that size, so a file that grew or shrank after it was examined is refused.
    if (!SameVersion(now, copy.original) || copied.st_size != copy.original.st_size)
        return ERROR_FILE_INVALID;
    // The memory file is rewound so the parser starts at offset 0.
    return ::lseek(copy.memory.get(), 0, SEEK_SET) == 0 ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CopyFailure CopyToEnd(int from, int to, off_t limit)
{
    std::vector<char> buffer(COPY_BUFFER_SIZE);
    for (off_t copied = 0;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return CopyFailure::Read;
        if (got == 0)
            return CopyFailure::None;
        // The total is checked before writing, so a chunk that takes it past limit is not written;
        // reads come in pieces of up to 1 MiB.
        if ((copied += got) > limit)
            return CopyFailure::TooLarge;
        if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return CopyFailure::Write;
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

HiveCopy CopyHive(int folderFd, const std::string& fileName)
{
    HiveCopy copy;
    if (!IsOneComponent(fileName)) {
        copy.status = ERROR_INVALID_PARAMETER;
        return copy;
    }
    copy.file =
        FileDescriptor(::openat(folderFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!copy.file || ::fstat(copy.file.get(), &copy.original) != 0) {
        copy.status = ReadStatus(errno);
        return copy;
    }
    if (!S_ISREG(copy.original.st_mode)) {
        copy.status = ERROR_BADDB;
        return copy;
    }
    // This check spares the copy; CopyToEnd's limit still catches a file that grows after fstat.
    if (copy.original.st_size > MAX_HIVE_SIZE) {
        copy.status = ERROR_FILE_TOO_LARGE;
        return copy;
    }
    copy.memory = FileDescriptor(CreateMemoryFile("hive"));
    if (!copy.memory) {
        copy.status = ERROR_NOT_ENOUGH_MEMORY;
        return copy;
    }
    switch (CopyToEnd(copy.file.get(), copy.memory.get())) {
    case CopyFailure::None:
        copy.status = ReadWhole(copy);
        break;
    case CopyFailure::TooLarge:
        copy.status = ERROR_FILE_TOO_LARGE;
        break;
    case CopyFailure::Read:
        copy.status = ReadStatus(errno);
        break;
    case CopyFailure::Write:
        copy.status = ERROR_NOT_ENOUGH_MEMORY;  // a memory file fills up only when memory runs out
        break;
    }
    return copy;
}

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

int CreateMemoryFile(const char* name)
{
    return ::memfd_create(name, MFD_CLOEXEC);
}

// A hive is opened without following a link and read only when it is a
// regular file: whatever else stands at its name cannot be read as a hive.
LONG ReadStatus(int error)
{
    if (error == ELOOP || error == ENXIO || error == EISDIR)
        return ERROR_BADDB;
    // A path component that is not a folder counts as a missing file; other errors are left to
    // StatusOfErrno, given ERROR_BADDB.
    return error == ENOTDIR ? ERROR_FILE_NOT_FOUND : StatusOfErrno(error, ERROR_BADDB);
}

LONG WriteStatus(int error)
{
    return StatusOfErrno(error, ERROR_CANTWRITE);
}

}  // namespace win::hive::detail
