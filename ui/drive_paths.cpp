/*
 * Maps Windows paths to Linux paths by table lookup. Load fills one root per drive letter, and
 * LinuxPathOf picks a root by the path's first letter and appends what PathFromDriveRoot builds
 * from the remaining names. Load must run before LinuxPathOf, and after that the table is only
 * read.
 */
#include "ui/drive_paths.h"

#include <optional>

#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/paths.h"

void CDrivePaths::Load()
{
    for (std::size_t i = 0; i < m_roots.size(); ++i) {
        std::optional<std::filesystem::path> root = win::paths::DriveRootPath(static_cast<char>('A' + i));
        // A drive with no root keeps an empty string, so its paths come out relative.
        m_roots[i] = root ? root->string() : std::string();
    }
}

std::string CDrivePaths::LinuxPathOf(std::string_view windowsPath) const
{
    // Only 'A' to 'Z' index the table; a lower-case letter or a shorter path is returned
    // unchanged.
    if (windowsPath.size() < 2 || windowsPath[0] < 'A' || windowsPath[0] > 'Z')
        return std::string(windowsPath);
    std::string path = m_roots[static_cast<std::size_t>(windowsPath[0] - 'A')];
    std::string relative = PathFromDriveRoot(windowsPath);
    if (relative.empty())
        return path;
    return path + (path.ends_with('/') ? "" : "/") + relative;
}

std::string CDrivePaths::PathFromDriveRoot(std::string_view windowsPath)
{
    std::string path;
    // substr(2) skips "C:"; empty names from repeated backslashes are skipped, so "C:\a\\b" gives
    // "a/b".
    std::string_view rest = windowsPath.size() < 2 ? std::string_view() : windowsPath.substr(2);
    while (!rest.empty()) {
        std::size_t separator = rest.find('\\');
        std::string_view name = rest.substr(0, separator);
        rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
        if (name.empty())
            continue;
        std::optional<std::string> linuxName = win::paths::LinuxNameFromWindows(name);
        if (!path.empty())
            path += '/';
        // A name with no escape to undo keeps its Windows spelling.
        path += linuxName ? *linuxName : std::string(name);
    }
    return path;
}
