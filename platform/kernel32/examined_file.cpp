#include "platform/kernel32/examined_file.h"

#include <fcntl.h>

#include <atomic>

namespace win::paths {

namespace {

thread_local const Entry* t_handed = nullptr;
thread_local std::string_view t_handedAs;
std::atomic<void (*)(const Entry&)> g_beforeChangeHook{nullptr};

}  // namespace

ExaminedFileScope::ExaminedFileScope(const Entry& examined, std::string_view windowsPath)
    : m_pPrevious(t_handed), m_previousPath(t_handedAs)
{
    t_handed = &examined;
    t_handedAs = windowsPath;
}

ExaminedFileScope::~ExaminedFileScope()
{
    t_handed = m_pPrevious;
    t_handedAs = m_previousPath;
}

const Entry* HandedEntryNamed(std::string_view windowsPath)
{
    if (t_handed == nullptr || !t_handed->examined || t_handedAs != windowsPath)
        return nullptr;
    return t_handed;
}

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
