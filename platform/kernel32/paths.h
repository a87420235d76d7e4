// The path layer: Windows paths (C:\dir\file.txt) to the Linux files behind
// them, through the drive links ROOT/dosdevices/<letter>:. A path is walked
// one name at a time from its drive's root, following no symbolic link but
// the drive link: each name is matched exactly first, then without regard to
// case, then as a short name that ShortPath handed out. Paths of any length
// are supported.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel32/directory_handle.h"
#include "platform/kernel32/unique_fd.h"

namespace win::paths {

// A drive-absolute Windows path: upper-case drive letter and the names after
// it, with "." and ".." applied. '\' and '/' both separate names.
struct WindowsPath {
    char drive = 0;
    std::vector<std::string> names;
};

std::optional<WindowsPath> ParseWindowsPath(std::string_view path);

// The file as it was when it was opened for examination, held open until
// the identity is dropped: while the file is open its number cannot pass to
// another file, so a file put in its place later never matches.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::shared_ptr<const UniqueFd> held;
    mode_t mode = 0;  // permission bits as examined, before the scan changed any
};

// An entry named by a Windows path: the open directory that holds it, its
// Linux name there and its Windows path as the directory lists it. An entry
// that was examined carries the identity of the file examined.
struct Entry {
    DirectoryRef directory;
    std::string linuxName;
    std::string windowsPath;
    bool exists = false;
    std::optional<FileIdentity> examined;
};

// The existing entry that a path names (not a drive root).
std::optional<Entry> FindEntry(std::string_view windowsPath);

// As FindEntry, or, when the last name is missing in an existing directory,
// the entry that a new file of that name would be.
std::optional<Entry> FindOrNameEntry(std::string_view windowsPath);

// Opens the directory that a path names for reading its entries.
// isDriveRoot tells whether it is the root of its drive.
UniqueFd OpenDirectoryForListing(std::string_view windowsPath, bool* isDriveRoot = nullptr);

// The path with every name in its short (8.3) form; nullopt when missing.
std::optional<std::string> ShortPath(std::string_view windowsPath);

// The short form of an entry's Windows path, through the directories it was
// reached by.
std::optional<std::string> ShortPathOf(const Entry& entry);

// Opens the root of a drive through its link in the machine's dosdevices/,
// reached from the machine folder opened at the start; with `flags` of openat.
UniqueFd OpenDriveRoot(char drive, int flags);

// The Linux path of the drive root that OpenDriveRoot opens, as the kernel
// names the open directory; for showing only.
std::optional<std::filesystem::path> DriveRootPath(char letter);

// The Linux path of an open directory, as the kernel names it; for showing
// only.
std::optional<std::filesystem::path> LinuxPathOfOpenDirectory(const DirectoryHandle& directory);

// The Linux path of a drive letter's link (not resolved); for showing only.
std::filesystem::path DriveLink(char letter);

// The Linux path of a Windows path (its last name may be missing).
std::optional<std::filesystem::path> LinuxPathOf(std::string_view windowsPath);

// The Windows path of an existing Linux file or directory, on the drive
// whose root is nearest above it.
std::optional<std::string> WindowsPathOf(const std::filesystem::path& linuxPath);

}  // namespace win::paths
