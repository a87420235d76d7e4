/*
 * Lists a directory through a second descriptor opened on it with openat ".", so the caller's
 * descriptor and its read position stay untouched, and hands each name except "." and ".." to
 * visit.
 */
#include "platform/kernel32/directory_entries.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstring>
#include <memory>

namespace win::paths {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool ForEachDirectoryEntry(int directoryFd, const std::function<void(std::string_view)>& visit)
{
    int fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    // fdopendir takes the descriptor over only on success, so on failure it is closed here.
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        visit(entry->d_name);
    }
    return true;
}

}  // namespace win::paths
