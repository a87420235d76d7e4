#include "platform/kernel32/examined_file.h"

#include <fcntl.h>

#include <atomic>
#include <string>
#include <utility>

namespace win::paths {

namespace {

struct ExaminedFile {
    std::string openedAs;
    Entry entry;
};

thread_local ExaminedFile t_examined;
std::atomic<void (*)(const Entry&)> g_beforeChangeHook{nullptr};

}  // namespace

void NoteExamined(Entry&& entry, std::string_view windowsPath, const struct stat& info)
{
    t_examined.openedAs.assign(windowsPath);
    t_examined.entry = std::move(entry);
    t_examined.entry.exists = true;
    t_examined.entry.examined = FileIdentity{info.st_dev, info.st_ino};
}

std::optional<Entry> ExaminedEntryNamed(std::string_view windowsPath)
{
    if (!t_examined.entry.directory || t_examined.openedAs != windowsPath)
        return std::nullopt;
    return t_examined.entry;
}

bool StillNamesExaminedFile(const Entry& entry, struct stat& info)
{
    if (entry.examined)
        if (void (*hook)(const Entry&) = g_beforeChangeHook.load())
            hook(entry);
    if (::fstatat(entry.directory->fd.Get(), entry.linuxName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return !entry.examined || (info.st_dev == entry.examined->device && info.st_ino == entry.examined->inode);
}

void SetBeforeChangeHook(void (*hook)(const Entry& entry))
{
    g_beforeChangeHook = hook;
}

}  // namespace win::paths
