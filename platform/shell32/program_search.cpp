/*
 * Turns the program name from a command line into a file path and a Windows-style status.
 * FindProgram chooses a lookup by the shape of the name. A leading letter and colon goes through
 * the path layer's LinuxPathOf. A slash makes it a Linux path checked on disk. A backslash without
 * a drive fails at once. A bare name walks the PATH directories through FindOnPath. No state is
 * shared, and filesystem errors are taken through error_code, so no check throws.
 */
#include "platform/shell32/program_search.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/kernel32/paths.h"

namespace win::shell {

namespace fs = std::filesystem;

namespace {

bool HasDrive(std::string_view name)
{
    // "C:" qualifies and "1:" does not; nothing after the colon is checked, so "C:tool" takes the
    // Windows route too.
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

ProgramFile FindWindowsPath(std::string_view name)
{
    std::optional<fs::path> path = win::paths::LinuxPathOf(name);
    // A name the path layer cannot map counts as a missing directory, not a missing file.
    if (!path)
        return {{}, ERROR_PATH_NOT_FOUND};
    std::error_code ec;
    if (!fs::exists(*path, ec))
        return {{}, ERROR_FILE_NOT_FOUND};
    return {*path, ERROR_SUCCESS};
}

ProgramFile FindLinuxPath(std::string_view name)
{
    fs::path path{std::string(name)};
    std::error_code ec;
    if (fs::exists(path, ec))
        return {path, ERROR_SUCCESS};
    fs::path parent = path.parent_path();
    // An existing parent means only the file is missing; for "bin/tool" with no "bin" directory
    // the answer is ERROR_PATH_NOT_FOUND.
    if (!parent.empty() && !fs::is_directory(parent, ec))
        return {{}, ERROR_PATH_NOT_FOUND};
    return {{}, ERROR_FILE_NOT_FOUND};
}

}  // namespace

ProgramFile FindOnPath(std::string_view name)
{
    const char* variable = std::getenv("PATH");
    // With PATH unset the search tries /usr/bin, then /bin.
    std::string_view directories = variable ? variable : "/usr/bin:/bin";
    std::string file(name);
    while (true) {
        std::size_t colon = directories.find(':');
        std::string_view directory = directories.substr(0, colon);
        // An empty entry stands for the current directory, so PATH ":/bin" tries "./name" before
        // "/bin/name".
        fs::path candidate = (directory.empty() ? fs::path(".") : fs::path(directory)) / file;
        std::error_code ec;
        // Directories and files without execute permission are skipped, so the search goes on to
        // later entries.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return {candidate, ERROR_SUCCESS};
        if (colon == std::string_view::npos)
            return {{}, ERROR_FILE_NOT_FOUND};
        directories.remove_prefix(colon + 1);
    }
}

ProgramFile FindProgram(std::string_view name)
{
    if (name.empty())
        return {{}, ERROR_FILE_NOT_FOUND};
    if (HasDrive(name))
        return FindWindowsPath(name);
    if (name.find('/') != std::string_view::npos)
        return FindLinuxPath(name);
    if (name.find('\\') != std::string_view::npos)
        return {{}, ERROR_PATH_NOT_FOUND};
    return FindOnPath(name);
}

}  // namespace win::shell
