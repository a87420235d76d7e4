/*
 * Walks a tree depth first with getdents64, opening subfolders and files relative to their open
 * parent, and reads up to 32768 bytes of each regular file into one buffer whose bytes are never
 * looked at.
 */
#include "bench/raw_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel32/linux_dirent.h"

namespace {

// One buffer for every read; only the cost of reading counts.
char g_head[32768];

int WalkDirectory(int directory)
{
    int files = 0;
    alignas(LinuxDirent64) char buffer[32768];
    for (;;) {
        long got = ::syscall(SYS_getdents64, directory, buffer, sizeof buffer);
        if (got <= 0)
            return files;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (entry->d_type == DT_DIR) {
                int child = ::openat(directory, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // A subfolder that cannot be opened adds nothing; otherwise its count joins the
                // parent's and its descriptor is closed before the walk goes on.
                if (child >= 0) {
                    files += WalkDirectory(child);
                    ::close(child);
                }
            } else if (entry->d_type == DT_REG) {
                int file = ::openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (file < 0)
                    continue;
                struct stat info {};
                // A file counts only when both fstat and the read succeed; an empty file reads 0
                // bytes and still counts.
                if (::fstat(file, &info) == 0 && ::read(file, g_head, sizeof g_head) >= 0)
                    files++;
                ::close(file);
            }
        }
    }
}

}  // namespace

int RawWalk(const std::filesystem::path& root)
{
    int directory = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A root that cannot be opened gives 0, the same as a tree without files.
    if (directory < 0)
        return 0;
    int files = WalkDirectory(directory);
    ::close(directory);
    return files;
}
