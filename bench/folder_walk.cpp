/*
 * Walks a tree depth first by open descriptors: getdents64 lists each folder and openat opens its
 * subfolders relative to it. Each open folder is held in a shared Folder, so a sink that keeps the
 * FolderRef keeps that descriptor open after the walk has moved on.
 */
#include "bench/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel32/linux_dirent.h"

namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void WalkFolder(const FolderRef& folder, const FileSink& onFile)
{
    alignas(LinuxDirent64) char buffer[32768];
    for (;;) {
        long got = ::syscall(SYS_getdents64, folder->Fd(), buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // Only d_type is checked, so an entry the file system reports as DT_UNKNOWN is neither
            // walked nor handed on.
            if (entry->d_type == DT_DIR) {
                int child = ::openat(folder->Fd(), entry->d_name, FOLDER_FLAGS);
                // A subfolder that cannot be opened is skipped silently.
                if (child >= 0)
                    WalkFolder(std::make_shared<const Folder>(child), onFile);
            } else if (entry->d_type == DT_REG) {
                onFile(folder, entry->d_name);
            }
        }
    }
}

}  // namespace

Folder::~Folder()
{
    ::close(m_fd);
}

bool WalkFolders(const std::filesystem::path& root, const FileSink& onFile)
{
    int fd = ::open(root.c_str(), FOLDER_FLAGS);
    if (fd < 0)
        return false;
    WalkFolder(std::make_shared<const Folder>(fd), onFile);
    return true;
}
