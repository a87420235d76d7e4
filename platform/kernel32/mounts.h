// What kind of storage holds a directory: from the mount table and the
// removable flag of the block device behind it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win::paths {

enum class StorageKind { Fixed, Removable, CdRom, Remote, RamDisk, Pseudo, Unknown };

struct Mount {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;
    std::string fsType;
};

// The mounts of a /proc/self/mountinfo text; lines that do not parse are left out.
std::vector<Mount> ParseMountInfo(std::string_view text);

StorageKind ClassifyFilesystem(std::string_view fsType, bool removableDevice);

// The kind of storage that holds the directory.
StorageKind StorageKindOf(int directoryFd);

// True when the directory is the root of a mounted file system.
bool IsMountRoot(int directoryFd);

}  // namespace win::paths
