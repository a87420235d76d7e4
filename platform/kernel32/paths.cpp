/*
 * Maps Windows paths to entries below a drive root that is opened through the machine's drive
 * links, and maps Linux paths back. WalkTo first tries the whole path in one open that refuses
 * symbolic links, when every name maps exactly to a Linux name. Otherwise it opens one name at a
 * time with O_NOFOLLOW, resolving each name through ResolveName: exact, then ignoring case, then
 * as a short name. Locate walks to the parent and resolves the last name into an Entry that holds
 * the parent's descriptor. Short paths, Linux paths and the reverse mapping build on these steps.
 */
#include "platform/kernel32/paths.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "platform/kernel32/directory_entries.h"
#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/name_order.h"
#include "platform/kernel32/short_names.h"
#include "platform/machine/machine.h"

namespace win::paths {

namespace fs = std::filesystem;

namespace {

// O_PATH descriptors serve for walking only; listing needs O_RDONLY to read the entries.
constexpr int DIRECTORY_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int LISTING_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool EntryExists(int directoryFd, const std::string& linuxName)
{
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW makes a link count as existing even when its target is missing.
    return ::fstatat(directoryFd, linuxName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The Linux name of the entry itself when the Windows name shows it exactly.
std::optional<std::string> ExactLinuxName(std::string_view windowsName)
{
    std::optional<std::string> linuxName = LinuxNameFromWindows(windowsName);
    // Rejects Windows names that are not the exact display of their own decoding. Example: a raw
    // "?" decodes to "?", but "?" is shown as EF 80 BF, so it has no exact match.
    if (linuxName && WindowsNameFromLinux(*linuxName) != windowsName)
        return std::nullopt;
    return linuxName;
}

// Among case twins, the first in listing order wins.
std::optional<std::string> FindIgnoringCase(int directoryFd, std::string_view windowsName)
{
    std::optional<std::string> best;
    std::string bestShown;
    // Scans every entry. Example: "README" and "readme" both match "ReadMe", and "README" wins
    // because 'R' (0x52) is less than 'r' (0x72).
    ForEachDirectoryEntry(directoryFd, [&](std::string_view linuxName) {
        std::string shown = WindowsNameFromLinux(linuxName);
        if (NamesEqualIgnoringCase(shown, windowsName) && (!best || ListingOrderLess(shown, bestShown))) {
            best = std::string(linuxName);
            bestShown = std::move(shown);
        }
    });
    return best;
}

// The Linux name of the entry of the directory that a Windows name names.
std::optional<std::string> ResolveName(int directoryFd, std::string_view windowsName)
{
    // An exact name is used only if the entry exists; otherwise the directory is scanned ignoring
    // case.
    if (std::optional<std::string> exact = ExactLinuxName(windowsName); exact && EntryExists(directoryFd, *exact))
        return exact;
    if (std::optional<std::string> folded = FindIgnoringCase(directoryFd, windowsName))
        return folded;
    // Only names holding '~' that form a valid short name are looked up as short names.
    if (windowsName.find('~') != std::string_view::npos && IsValidShortName(windowsName))
        return LinuxNameOfShortName(directoryFd, windowsName);
    return std::nullopt;
}

// State of a walk: the last directory opened, its Windows path built from the names found, and one
// Linux name for each name walked.
struct Walk {
    UniqueFd directory;
    std::string windowsPath;  // the directory's, as listed
    std::vector<std::string> linuxNames;
};

// Opens a path below the drive's root in one step when every name shows its
// entry exactly, refusing any symbolic link on the way.
UniqueFd OpenBeneathWithoutLinks(int driveFd, const std::string& relative, int flags)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = ::syscall(SYS_openat2, driveFd, relative.c_str(), &how, sizeof how);
    // Any answer other than ENOSYS is final, failure included. The name-by-name fallback runs only
    // when the kernel lacks the call.
    if (fd >= 0 || errno != ENOSYS)
        return UniqueFd(static_cast<int>(fd));
#endif
    // Fallback: each name is opened with O_NOFOLLOW, the intermediate ones as O_PATH directories
    // and the last with the caller's flags. A failed open leaves the descriptor invalid, which
    // ends the loop.
    UniqueFd directory(::openat(driveFd, ".", DIRECTORY_FLAGS));
    std::size_t start = 0;
    while (directory.Valid()) {
        std::size_t end = relative.find('/', start);
        // When no '/' follows, end is npos and substr takes the rest of the string.
        std::string name = relative.substr(start, end - start);
        bool last = end == std::string::npos;
        directory.Reset(::openat(directory.Get(), name.c_str(), (last ? flags : DIRECTORY_FLAGS) | O_NOFOLLOW));
        if (last)
            break;
        start = end + 1;
    }
    return directory;
}

std::optional<Walk> WalkExactly(int driveFd, const WindowsPath& path, std::size_t count, int flags)
{
    Walk walk;
    std::string relative;
    walk.windowsPath = std::string(1, path.drive) + ":";
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::string> exact = ExactLinuxName(path.names[i]);
        if (!exact)
            return std::nullopt;
        relative += (i ? "/" : "") + *exact;
        walk.windowsPath += "\\" + path.names[i];
        walk.linuxNames.push_back(std::move(*exact));
    }
    // The one-step open takes the whole relative path, so longer paths fall back to WalkTo's
    // name-by-name walk.
    if (relative.size() >= PATH_MAX)
        return std::nullopt;
    walk.directory =
        relative.empty() ? UniqueFd(::openat(driveFd, ".", flags)) : OpenBeneathWithoutLinks(driveFd, relative, flags);
    if (!walk.directory.Valid())
        return std::nullopt;
    return walk;
}

// Opens the directory named by the first count names of the path, one name
// at a time, following no symbolic link.
std::optional<Walk> WalkTo(const WindowsPath& path, std::size_t count, int flags = DIRECTORY_FLAGS)
{
    UniqueFd drive = OpenDriveRoot(path.drive, DIRECTORY_FLAGS);
    if (!drive.Valid())
        return std::nullopt;
    if (std::optional<Walk> exact = WalkExactly(drive.Get(), path, count, flags))
        return exact;
    // The slow path starts again from the drive root.
    Walk walk{std::move(drive), std::string(1, path.drive) + ":", {}};
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::string> linuxName = ResolveName(walk.directory.Get(), path.names[i]);
        if (!linuxName)
            return std::nullopt;
        UniqueFd next(
            ::openat(walk.directory.Get(), linuxName->c_str(), (i + 1 < count ? DIRECTORY_FLAGS : flags) | O_NOFOLLOW));
        if (!next.Valid())
            return std::nullopt;
        walk.directory = std::move(next);
        walk.windowsPath += "\\" + WindowsNameFromLinux(*linuxName);
        walk.linuxNames.push_back(std::move(*linuxName));
    }
    return walk;
}

struct Located {
    std::vector<std::string> parentLinuxNames;
    Entry entry;
};

std::optional<Located> Locate(std::string_view windowsPath, bool allowMissing)
{
    std::optional<WindowsPath> path = ParseWindowsPath(windowsPath);
    // A drive root has no last name to locate.
    if (!path || path->names.empty())
        return std::nullopt;
    std::optional<Walk> parent = WalkTo(*path, path->names.size() - 1);
    if (!parent)
        return std::nullopt;
    const std::string& last = path->names.back();
    Entry entry;
    if (std::optional<std::string> linuxName = ResolveName(parent->directory.Get(), last)) {
        entry.linuxName = std::move(*linuxName);
        entry.exists = true;
    } else if (std::optional<std::string> exact = ExactLinuxName(last); exact && allowMissing) {
        entry.linuxName = std::move(*exact);
    } else {
        return std::nullopt;
    }
    // Like the parent's Windows path, the entry's path is built from the Linux name, not from the
    // text that was passed in.
    entry.windowsPath = parent->windowsPath + "\\" + WindowsNameFromLinux(entry.linuxName);
    auto directory = std::make_shared<DirectoryHandle>();
    directory->fd = std::move(parent->directory);
    directory->windowsPath = std::move(parent->windowsPath);
    entry.directory = std::move(directory);
    return Located{std::move(parent->linuxNames), std::move(entry)};
}

// The short form of a directory's path, without a backslash at its end.
std::optional<std::string> ShortPathOfDirectory(const DirectoryHandle& directory)
{
    // A handle with no parent takes its short path from its own Windows path.
    if (!directory.parent) {
        std::optional<std::string> shortPath = ShortPath(directory.windowsPath);
        if (shortPath && shortPath->size() == 3)
            shortPath->pop_back();  // "C:\" of a drive root
        return shortPath;
    }
    std::optional<std::string> parentPath = ShortPathOfDirectory(*directory.parent);
    std::optional<std::string> shortName =
        parentPath ? ShortNameOf(directory.parent->fd.Get(), directory.linuxNameInParent) : std::nullopt;
    if (!shortName)
        return std::nullopt;
    return *parentPath + "\\" + *shortName;
}

bool IsUnder(const fs::path& path, const fs::path& root)
{
    // Compares whole path components. Example: "/mnt/c" holds "/mnt/c/x" but not "/mnt/cd".
    auto [rootEnd, pathPosition] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

}  // namespace

std::optional<WindowsPath> ParseWindowsPath(std::string_view text)
{
    // Only drive-absolute paths are accepted: "C:" alone, or "C:" followed by a separator; "C:foo"
    // is rejected.
    if (text.size() < 2 || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':')
        return std::nullopt;
    if (text.size() > 2 && !IsSeparator(text[2]))
        return std::nullopt;
    WindowsPath path;
    path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    std::size_t start = 2;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        std::string_view name = text.substr(start, end - start);
        // Example: "c:\a\.\b\..\c" gives drive 'C' and names {a, c}. A ".." at the root is
        // dropped, and empty names from doubled separators are skipped.
        if (name == "..") {
            if (!path.names.empty())
                path.names.pop_back();
        } else if (!name.empty() && name != ".") {
            path.names.emplace_back(name);
        }
        // After the last name, end equals the size and start goes past it, which ends the loop.
        start = end + 1;
    }
    return path;
}

std::optional<Entry> FindEntry(std::string_view windowsPath)
{
    std::optional<Located> located = Locate(windowsPath, false);
    return located ? std::optional(std::move(located->entry)) : std::nullopt;
}

std::optional<Entry> FindOrNameEntry(std::string_view windowsPath)
{
    std::optional<Located> located = Locate(windowsPath, true);
    return located ? std::optional(std::move(located->entry)) : std::nullopt;
}

UniqueFd OpenDirectoryForListing(std::string_view windowsPath, bool* isDriveRoot)
{
    std::optional<WindowsPath> path = ParseWindowsPath(windowsPath);
    if (!path)
        return UniqueFd();
    // Set before any directory is opened, so the caller gets it even when the open fails.
    if (isDriveRoot)
        *isDriveRoot = path->names.empty();
    if (path->names.empty())
        return OpenDriveRoot(path->drive, LISTING_FLAGS);
    std::optional<Walk> walk = WalkTo(*path, path->names.size(), LISTING_FLAGS);
    return walk ? std::move(walk->directory) : UniqueFd();
}

std::optional<std::string> ShortPathOf(const Entry& entry)
{
    std::optional<std::string> directoryPath = ShortPathOfDirectory(*entry.directory);
    std::optional<std::string> shortName =
        directoryPath ? ShortNameOf(entry.directory->fd.Get(), entry.linuxName) : std::nullopt;
    if (!shortName)
        return std::nullopt;
    return *directoryPath + "\\" + *shortName;
}

// Walks the path itself rather than through Locate, appending each resolved name's short form. A
// drive root gives "X:\".
std::optional<std::string> ShortPath(std::string_view windowsPath)
{
    std::optional<WindowsPath> path = ParseWindowsPath(windowsPath);
    if (!path)
        return std::nullopt;
    UniqueFd directory = OpenDriveRoot(path->drive, DIRECTORY_FLAGS);
    if (!directory.Valid())
        return std::nullopt;
    std::string shortPath = std::string(1, path->drive) + ":";
    if (path->names.empty())
        return shortPath + "\\";
    for (std::size_t i = 0; i < path->names.size(); ++i) {
        std::optional<std::string> linuxName = ResolveName(directory.Get(), path->names[i]);
        std::optional<std::string> shortName = linuxName ? ShortNameOf(directory.Get(), *linuxName) : std::nullopt;
        if (!shortName)
            return std::nullopt;
        shortPath += "\\" + *shortName;
        // No directory is opened after the last name, so the last name may be a file.
        if (i + 1 < path->names.size()) {
            directory = UniqueFd(::openat(directory.Get(), linuxName->c_str(), DIRECTORY_FLAGS | O_NOFOLLOW));
            if (!directory.Valid())
                return std::nullopt;
        }
    }
    return shortPath;
}

// The drive link is the one link followed: it is opened from the machine
// folder that was opened at the start, and dosdevices/ is not a link.
UniqueFd OpenDriveRoot(char drive, int flags)
{
    return UniqueFd(machine::InUse()->OpenDriveRoot(drive, flags));
}

namespace {

std::optional<fs::path> LinuxPathOfFd(int fd)
{
    std::error_code ec;
    // The /proc/self/fd link holds the kernel's current name for the open file.
    fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? std::nullopt : std::optional(path);
}

}  // namespace

std::optional<fs::path> DriveRootPath(char letter)
{
    UniqueFd root = OpenDriveRoot(letter, DIRECTORY_FLAGS);
    if (!root.Valid())
        return std::nullopt;
    return LinuxPathOfFd(root.Get());
}

std::optional<fs::path> LinuxPathOfOpenDirectory(const DirectoryHandle& directory)
{
    return LinuxPathOfFd(directory.fd.Get());
}

fs::path DriveLink(char letter)
{
    return machine::InUse()->DriveLink(letter);
}

std::optional<fs::path> LinuxPathOf(std::string_view windowsPath)
{
    std::optional<WindowsPath> path = ParseWindowsPath(windowsPath);
    if (!path)
        return std::nullopt;
    // A drive root gives its link path unresolved.
    if (path->names.empty())
        return DriveLink(path->drive);
    std::optional<Located> located = Locate(windowsPath, true);
    if (!located)
        return std::nullopt;
    // Joins the Linux names found by the walk onto the unresolved drive link, so the last name may
    // be missing.
    fs::path linuxPath = DriveLink(path->drive);
    for (const std::string& name : located->parentLinuxNames)
        linuxPath /= name;
    return linuxPath / located->entry.linuxName;
}

std::optional<std::string> WindowsPathOf(const fs::path& linuxPath)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(linuxPath, ec).lexically_normal();
    if (ec)
        return std::nullopt;
    // Only the parent directory is canonicalized, so a final link is not followed; that parent
    // must exist. A path with a trailing separator has no filename and is canonicalized whole.
    fs::path target = absolute.has_filename() ? fs::canonical(absolute.parent_path(), ec) / absolute.filename()
                                              : fs::canonical(absolute, ec);
    if (ec)
        return std::nullopt;
    char bestDrive = 0;
    fs::path bestRoot;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::optional<fs::path> root = DriveRootPath(letter);
        if (!root || !IsUnder(target, *root))
            continue;
        // The longest root wins; on equal lengths the earlier letter stays.
        if (!bestDrive || root->native().size() > bestRoot.native().size()) {
            bestDrive = letter;
            bestRoot = *root;
        }
    }
    if (!bestDrive)
        return std::nullopt;
    std::string windowsPath = std::string(1, bestDrive) + ":";
    fs::path relative = target.lexically_relative(bestRoot);
    for (const fs::path& name : relative)
        if (name != ".")
            windowsPath += "\\" + WindowsNameFromLinux(name.native());
    // A bare "X:" becomes "X:\".
    return windowsPath.size() == 2 ? windowsPath + "\\" : windowsPath;
}

}  // namespace win::paths
