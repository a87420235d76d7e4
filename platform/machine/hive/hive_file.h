// A registry file of a folder, read whole into memory that no one else can
// change, so that what is checked is what is parsed and no later change of
// the file can pull the pages from under a reader.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/base/registry_limit.h"
#include "platform/base/windef.h"

namespace win::hive::detail {

// A descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

constexpr off_t MAX_HIVE_SIZE = static_cast<off_t>(MAX_REGISTRY_FILE_SIZE);

// The file `fileName` of the open folder `folderFd`, opened without following
// a link, held open, and read once into a memory file; `status` says why not.
struct HiveCopy {
    LONG status = ERROR_SUCCESS;
    struct stat original {};  // the file as it was read
    FileDescriptor file;      // the file read
    FileDescriptor memory;    // the bytes read, from offset 0
};

// ERROR_INVALID_PARAMETER for a name that is not one component, ERROR_FILE_NOT_FOUND
// for no file, ERROR_BADDB for a link or anything but a regular file,
// ERROR_FILE_TOO_LARGE for one over MAX_HIVE_SIZE, ERROR_FILE_INVALID for one
// that changed while it was read, ERROR_ACCESS_DENIED and ERROR_NOT_ENOUGH_MEMORY.
HiveCopy CopyHive(int folderFd, const std::string& fileName);

// Copies what `from` holds from its offset to the end into `to`, `limit`
// bytes at most. On failure errno tells why, and the result which side
// failed; TooLarge when there was more.
enum class CopyFailure { None, Read, Write, TooLarge };
CopyFailure CopyToEnd(int from, int to, off_t limit = MAX_HIVE_SIZE);

// The name by which a library that takes a file name opens `fd` itself.
std::string DescriptorPath(int fd);

// A memory file of its own, -1 with errno set when none can be had.
int CreateMemoryFile(const char* name);

// The status of a failed read or open.
LONG ReadStatus(int error);

// The status of a failed write.
LONG WriteStatus(int error);

}  // namespace win::hive::detail
