#include "platform/machine/hive/hive_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/errno_status.h"
#include "platform/base/failure_safe.h"

namespace win::hive::detail {

namespace {

constexpr std::size_t COPY_BUFFER_SIZE = std::size_t{1} << 20;

bool IsOneComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CopyFailure CopyToEnd(int from, int to)
{
    std::vector<char> buffer(COPY_BUFFER_SIZE);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return CopyFailure::Read;
        if (got == 0)
            return CopyFailure::None;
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
    FileDescriptor file(
        ::openat(folderFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &copy.original) != 0) {
        copy.status = ReadStatus(errno);
        return copy;
    }
    if (!S_ISREG(copy.original.st_mode)) {
        copy.status = ERROR_BADDB;
        return copy;
    }
    copy.memory = FileDescriptor(CreateMemoryFile("hive"));
    if (!copy.memory) {
        copy.status = ERROR_NOT_ENOUGH_MEMORY;
        return copy;
    }
    switch (CopyToEnd(file.get(), copy.memory.get())) {
    case CopyFailure::None:
        if (::lseek(copy.memory.get(), 0, SEEK_SET) != 0)
            copy.status = ERROR_NOT_ENOUGH_MEMORY;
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
    return error == ENOTDIR ? ERROR_FILE_NOT_FOUND : StatusOfErrno(error, ERROR_BADDB);
}

LONG WriteStatus(int error)
{
    return StatusOfErrno(error, ERROR_CANTWRITE);
}

}  // namespace win::hive::detail
