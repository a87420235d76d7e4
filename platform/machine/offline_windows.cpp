/*
 * Finds the Windows folder and its registry file on an offline volume. It lists each folder,
 * matches names without regard to ASCII case and opens every step relative to the previous
 * descriptor without following links. FindInstallation tries WINDOWS, then WINNT, and in each
 * prefers System32\config\SOFTWARE over SYSTEM.DAT. The folder that holds the file is handed to
 * Installation, which closes it.
 */
#include "platform/machine/offline_windows.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/machine/hive/ascii_case.h"

namespace win::machine {

namespace {

// The name of the entry of the open folder that matches `name` without
// regard to case, and is a folder (or a regular file).
std::optional<std::string> FindName(int folderFd, std::string_view name, bool bFolder)
{
    // A separate descriptor is opened for listing because closedir closes the one fdopendir was
    // given; folderFd stays open for the caller.
    int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        // The first matching entry of the right kind wins, so directory order decides between
        // spellings such as "Windows" and "WINDOWS".
        if (!hive::detail::EqualIgnoringAsciiCase(entry->d_name, name))
            continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW: an entry that is a link is skipped, even when its target is a
        // folder or a file.
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            (bFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Opens the subfolder found by name without regard to case; -1 when none.
int OpenFolder(int folderFd, std::string_view name, std::string* pSpelt = nullptr)
{
    std::optional<std::string> found = FindName(folderFd, name, true);
    if (!found)
        return -1;
    if (pSpelt)
        *pSpelt = *found;
    // O_NOFOLLOW again, so an entry that has become a link by now fails to open instead of being
    // followed.
    return ::openat(folderFd, found->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The NT family's SOFTWARE hive below the Windows folder, when it is there.
bool FindSoftwareHive(int windowsFd, Installation& installation)
{
    int system32 = OpenFolder(windowsFd, "System32");
    int config = system32 >= 0 ? OpenFolder(system32, "config") : -1;
    // config holds its own descriptor, so System32 can be closed at once.
    if (system32 >= 0)
        ::close(system32);
    std::optional<std::string> hive = config >= 0 ? FindName(config, "SOFTWARE", false) : std::nullopt;
    if (!hive) {
        if (config >= 0)
            ::close(config);
        return false;
    }
    installation.family = Installation::NT;
    // The open config folder now belongs to installation; the hive file itself is only named, not
    // opened.
    installation.registryFolderFd = config;
    installation.registryFile = *hive;
    return true;
}

}  // namespace

Installation::~Installation()
{
    if (registryFolderFd >= 0)
        ::close(registryFolderFd);
}

void FindInstallation(int rootFd, Installation& installation)
{
    // WINDOWS is tried before WINNT.
    for (std::string_view name : {"WINDOWS", "WINNT"}) {
        std::string spelt;
        int windowsFd = OpenFolder(rootFd, name, &spelt);
        if (windowsFd < 0)
            continue;
        // Set before any registry is found, so after a failed search it holds the name of the last
        // folder tried, with family NONE.
        installation.windowsFolder = spelt;
        // NT is checked first: a folder holding both files is taken as NT.
        if (FindSoftwareHive(windowsFd, installation)) {
            ::close(windowsFd);
            return;
        }
        if (std::optional<std::string> systemDat = FindName(windowsFd, "SYSTEM.DAT", false)) {
            installation.family = Installation::WIN95;
            // windowsFd is kept open as the registry folder rather than closed.
            installation.registryFolderFd = windowsFd;
            installation.registryFile = *systemDat;
            return;
        }
        ::close(windowsFd);
    }
}

}  // namespace win::machine
