/*
 * Checks, just before a change, that an entry's name still names the examined file, by comparing
 * the device and inode from fstatat in its open directory; a settable hook runs first.
 */
#include "platform/kernel32/examined_file.h"

#include <fcntl.h>

#include <atomic>

namespace win::paths {

namespace {

std::atomic<void (*)(const Entry&)> g_beforeChangeHook{nullptr};

}  // namespace

bool StillNamesExaminedFile(const Entry& entry, struct stat& info)
{
    info = {};
    if (!entry.examined || !entry.examined->held)
        return false;
    if (void (*hook)(const Entry&) = g_beforeChangeHook.load())
        hook(entry);
    if (::fstatat(entry.directory->fd.Get(), entry.linuxName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return info.st_dev == entry.examined->device && info.st_ino == entry.examined->inode;
}

void SetBeforeChangeHook(void (*hook)(const Entry& entry))
{
    g_beforeChangeHook = hook;
}

}  // namespace win::paths
