/*
 * Looks inside a folder refused as one kind of scan target for the marks of another kind, and
 * returns a hint naming the option that fits, or an empty string. Folders are opened as
 * descriptors that refuse a symlink as the last step, and child folders are matched by listing,
 * without regard to case, as Windows names are.
 */
#include "ui/target_hint.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/kernel32/unique_fd.h"

using win::paths::UniqueFd;

namespace {

// O_DIRECTORY fails on anything but a folder and O_NOFOLLOW on a symlink, so only a real folder is
// ever entered.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The folder named `name` in folder, found without regard to case; -1 when
// there is none.
UniqueFd OpenChildFolder(int folder, const char* name)
{
    // A fresh descriptor serves the listing because fdopendir takes ownership of the one it is
    // given; the caller's folder descriptor stays open and untouched.
    UniqueFd listing(::openat(folder, ".", FOLDER_FLAGS));
    DIR* dir = listing.Valid() ? ::fdopendir(listing.Release()) : nullptr;
    if (dir == nullptr)
        return UniqueFd();
    UniqueFd child;
    while (dirent* entry = ::readdir(dir)) {
        // A name that matches but is no folder fails to open, and the search goes on; the first
        // match that opens wins.
        if (::strcasecmp(entry->d_name, name) == 0) {
            child.Reset(::openat(folder, entry->d_name, FOLDER_FLAGS));
            if (child.Valid())
                break;
        }
    }
    ::closedir(dir);
    return child;
}

// A Windows folder holds System32 (NT) or SYSTEM.DAT (the 95 family).
bool IsWindowsFolder(int folder)
{
    if (OpenChildFolder(folder, "System32").Valid())
        return true;
    struct stat info {};
    // SYSTEM.DAT is tried in these two spellings only, and an entry of any kind by that name
    // counts.
    return ::fstatat(folder, "SYSTEM.DAT", &info, AT_SYMLINK_NOFOLLOW) == 0 ||
           ::fstatat(folder, "system.dat", &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool HoldsWindowsFolder(int volume)
{
    for (const char* name : {"Windows", "WINNT"}) {
        UniqueFd windows = OpenChildFolder(volume, name);
        if (windows.Valid() && IsWindowsFolder(windows.Get()))
            return true;
    }
    return false;
}

bool IsWinePrefix(int folder)
{
    struct stat info {};
    return ::fstatat(folder, "dosdevices", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
           ::fstatat(folder, "system.reg", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

}  // namespace

std::string HintForMachine(const std::filesystem::path& folder)
{
    UniqueFd opened(::open(folder.c_str(), FOLDER_FLAGS));
    if (opened.Valid() && HoldsWindowsFolder(opened.Get()))
        return "it holds an offline Windows installation: try --windows " + Quoted(folder);
    return std::string();
}

std::string HintForWindows(const std::filesystem::path& folder)
{
    UniqueFd opened(::open(folder.c_str(), FOLDER_FLAGS));
    if (!opened.Valid())
        return std::string();
    if (IsWindowsFolder(opened.Get())) {
        // For '/mnt/c/Windows/' the trailing slash leaves no filename, so the path drops to
        // '/mnt/c/Windows' and the hint names '/mnt/c'.
        std::filesystem::path windows = std::filesystem::absolute(folder).lexically_normal();
        if (!windows.has_filename())
            windows = windows.parent_path();
        return "it is the Windows folder itself: try --windows " + Quoted(windows.parent_path()) +
               ", the volume that holds it";
    }
    if (IsWinePrefix(opened.Get()))
        return "it is a Wine prefix: try --machine " + Quoted(folder);
    return std::string();
}
