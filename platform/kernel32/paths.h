// The path layer: Windows paths (C:\dir\file.txt) to the Linux files behind
// them, through the drive links ROOT/dosdevices/<letter>:. Each name of a
// path is matched exactly first, then without regard to case, then as a
// short name that ShortPath handed out. The last name of a path is never
// followed as a symbolic link. Paths of any length are supported.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel32/unique_fd.h"

namespace win::paths {

// A drive-absolute Windows path: upper-case drive letter and the names after
// it, with "." and ".." applied. '\' and '/' both separate names.
struct WindowsPath {
    char drive = 0;
    std::vector<std::string> names;
};

std::optional<WindowsPath> ParseWindowsPath(std::string_view path);

// An entry named by a Windows path: the directory that holds it, its Linux
// name there and its Windows path as the directory lists it.
struct Entry {
    UniqueFd directory;
    std::string linuxName;
    std::string windowsPath;
    bool exists = false;
};

// The existing entry that a path names (not a drive root).
std::optional<Entry> FindEntry(std::string_view windowsPath);

// As FindEntry, or, when the last name is missing in an existing directory,
// the entry that a new file of that name would be.
std::optional<Entry> FindOrNameEntry(std::string_view windowsPath);

// Opens the directory that a path names, for reading entries relative to it.
// isDriveRoot tells whether it is the root of its drive.
UniqueFd OpenDirectory(std::string_view windowsPath, bool* isDriveRoot = nullptr);

// The path with every name in its short (8.3) form; nullopt when missing.
std::optional<std::string> ShortPath(std::string_view windowsPath);

// The Linux directory that a drive letter's link leads to (not resolved).
std::filesystem::path DriveLink(char letter);

// The Linux path of a Windows path (its last name may be missing).
std::optional<std::filesystem::path> LinuxPathOf(std::string_view windowsPath);

// The Windows path of an existing Linux file or directory, on the drive
// whose root is nearest above it.
std::optional<std::string> WindowsPathOf(const std::filesystem::path& linuxPath);

}  // namespace win::paths
