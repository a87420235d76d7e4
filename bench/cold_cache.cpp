#include "bench/cold_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void DropPages(const fs::path& path, int flags)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace

void EmptyTreePages(const fs::path& tree)
{
    // Pages still dirty from making the tree are not dropped: write them first.
    ::sync();
    DropPages(tree, O_DIRECTORY);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tree, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        fs::file_status status = it->symlink_status(statusError);
        if (fs::is_directory(status))
            DropPages(it->path(), O_DIRECTORY);
        else if (fs::is_regular_file(status))
            DropPages(it->path(), 0);
    }
}

void EmptyPageCache(const fs::path& tree)
{
    EmptyTreePages(tree);
    if (::geteuid() != 0)
        return;
    ::sync();
    // A container may refuse this; what fadvise dropped is then all there is.
    std::ofstream("/proc/sys/vm/drop_caches") << "3" << std::flush;
}
