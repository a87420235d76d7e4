// A registry file of a folder, read whole into memory that no one else can
// change, so that what is checked is what is parsed and no later change of
// the file can pull the pages from under a reader.
#pragma once

#include <sys/stat.h>

#include <string>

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

// The file `fileName` of the open folder `folderFd`, opened without following
// a link and read into a memory file; `status` says why not.
struct HiveCopy {
    LONG status = ERROR_SUCCESS;
    struct stat original {};  // the file as it was opened
    FileDescriptor memory;    // the bytes read, from offset 0
};

// ERROR_INVALID_PARAMETER for a name that is not one component, ERROR_FILE_NOT_FOUND
// for no file, ERROR_BADDB for a link or anything but a regular file,
// ERROR_ACCESS_DENIED and ERROR_NOT_ENOUGH_MEMORY.
HiveCopy CopyHive(int folderFd, const std::string& fileName);

// Copies what `from` holds from its offset to the end into `to`. On failure
// errno tells why, and the result which side failed.
enum class CopyFailure { None, Read, Write };
CopyFailure CopyToEnd(int from, int to);

// The name by which a library that takes a file name opens `fd` itself.
std::string DescriptorPath(int fd);

// A memory file of its own, -1 with errno set when none can be had.
int CreateMemoryFile(const char* name);

// The status of a failed read or open.
LONG ReadStatus(int error);

// The status of a failed write.
LONG WriteStatus(int error);

}  // namespace win::hive::detail
