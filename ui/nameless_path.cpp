/*
 * Tells, without reading anything, why a path that failed to open by name still reaches something
 * through a kernel link. It opens the path with O_PATH, calls fstat on it, and words the kind of
 * object it finds.
 */
#include "ui/nameless_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/kernel32/unique_fd.h"

std::optional<std::string> WhyNameless(const std::string& path)
{
    // The kernel follows /proc/self/fd/N to the object itself, where the
    // link's text ("pipe:[4026]", "/tmp/x (deleted)") names nothing.
    win::paths::UniqueFd object(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat info {};
    // A path that leads to nothing gives no reason, and neither does a folder.
    if (!object.Valid() || ::fstat(object.Get(), &info) != 0)
        return std::nullopt;
    if (S_ISFIFO(info.st_mode))
        return "a pipe, not a file: it has no name to be scanned and deleted by (to scan the paths a pipe "
               "lists, use --file-list -)";
    if (S_ISSOCK(info.st_mode))
        return "a socket, not a file: it has no name to be scanned and deleted by";
    if (S_ISREG(info.st_mode) && info.st_nlink == 0)
        return "a file that has been deleted: it has no name left to be scanned by";
    if (!S_ISDIR(info.st_mode))
        return "it leads to something that has no name to be scanned by";
    return std::nullopt;
}
