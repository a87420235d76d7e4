/*
 * Finds what kind of storage holds an open directory, and whether a directory is the root of a
 * mount. StorageKindOf stats the descriptor, reads /proc/self/mountinfo anew on every call and
 * parses it into Mount records. It then picks the mount holding the directory, by device numbers
 * or else by the longest mount point above the descriptor's /proc path. Finally it classifies that
 * mount's filesystem type, reading the sysfs removable flag of its block device. IsMountRoot works
 * on its own, comparing the directory with its parent.
 */
#include "platform/kernel32/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace win::paths {

namespace {

namespace fs = std::filesystem;

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Mount points in mountinfo have space, tab, newline and backslash as octal escapes.
std::string DecodeOctalEscapes(std::string_view text)
{
    std::string out;
    // A backslash counts as an escape only when three octal digits follow it; any other backslash
    // is copied as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + i + 1, text.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            // Example: "\040" gives 0*64 + 4*8 + 0 = 32, a space, and i then skips past the three
            // digits.
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ReadWholeFile(const char* path)
{
    std::ifstream in(path);
    // A file that cannot be opened gives an empty string, which parses to no mounts.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsRemovableBlockDevice(unsigned major, unsigned minor)
{
    // Major 0 has no entry under /sys/dev/block to read, so it is taken as not removable without
    // looking.
    if (major == 0)
        return false;
    std::string device = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // A partition has no flag of its own: its disk's is one level up.
    for (const char* flag : {"/removable", "/../removable"}) {
        std::ifstream in(device + flag);
        int removable = 0;
        // A flag file that cannot be read falls through to the next candidate. Any value other
        // than 1 means not removable.
        if (in >> removable)
            return removable == 1;
    }
    return false;
}

std::string PathOfDescriptor(int fd)
{
    std::error_code ec;
    fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    // On failure the empty path lies under no mount, so MountHolding finds nothing by path.
    return ec ? std::string() : path.string();
}

bool IsUnder(std::string_view path, std::string_view mountPoint)
{
    // The root mount holds every absolute path.
    if (mountPoint == "/")
        return !path.empty() && path.front() == '/';
    // The match must end at a separator: "/home" holds "/home" and "/home/a" but not "/homer".
    return path.starts_with(mountPoint) && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The mount with the device's numbers; else (a btrfs subvolume, whose numbers
// are its own) the one with the longest mount point above the directory.
const Mount* MountHolding(const std::vector<Mount>& mounts, dev_t device, int directoryFd)
{
    // Searching from the end picks the last listed of several mounts with the same numbers.
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
        if (it->major == ::major(device) && it->minor == ::minor(device))
            return &*it;
    std::string path = PathOfDescriptor(directoryFd);
    const Mount* best = nullptr;
    for (const Mount& mount : mounts)
        if (IsUnder(path, mount.mountPoint) && (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    return best;
}

}  // namespace

std::vector<Mount> ParseMountInfo(std::string_view text)
{
    std::vector<Mount> mounts;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mountPoint, field;
        // Lines with fewer than five fields are skipped.
        if (!(fields >> id >> parent >> numbers >> root >> mountPoint))
            continue;
        // Skips the optional fields up to the "-" separator. If the line ends first, field is left
        // holding something other than "-".
        while (fields >> field && field != "-") {
        }
        Mount mount;
        char colon = 0;
        std::istringstream numberStream(numbers);
        // Example: numbers "8:1" gives major 8, colon ':' and minor 1. A missing separator, type
        // or colon drops the line.
        if (field != "-" || !(fields >> mount.fsType) || !(numberStream >> mount.major >> colon >> mount.minor) ||
            colon != ':')
            continue;
        // Only the mount point is unescaped; root and source are not kept.
        mount.mountPoint = DecodeOctalEscapes(mountPoint);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

StorageKind ClassifyFilesystem(std::string_view fsType, bool removableDevice)
{
    // The lists are checked in order, and a type found in none is Unknown. The removable flag only
    // splits the local-disk types.
    if (IsOneOf(fsType, {"iso9660", "udf"}))
        return StorageKind::CdRom;
    if (IsOneOf(fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "sshfs", "fuse.sshfs", "afs", "ceph",
                         "glusterfs", "fuse.glusterfs", "lustre", "ncpfs", "coda", "davfs", "fuse.davfs2"}))
        return StorageKind::Remote;
    if (IsOneOf(fsType, {"tmpfs", "ramfs"}))
        return StorageKind::RamDisk;
    if (IsOneOf(fsType,
                {"proc",    "sysfs",    "devtmpfs",   "devpts",   "cgroup",    "cgroup2", "securityfs", "debugfs",
                 "tracefs", "pstore",   "bpf",        "configfs", "fusectl",   "mqueue",  "hugetlbfs",  "binfmt_misc",
                 "autofs",  "efivarfs", "rpc_pipefs", "nsfs",     "selinuxfs", "devfs",   "usbfs"}))
        return StorageKind::Pseudo;
    bool localDisk = IsOneOf(
        fsType, {"ext2",     "ext3", "ext4",  "xfs",   "btrfs", "zfs",   "f2fs",    "jfs", "reiserfs", "nilfs2",
                 "bcachefs", "vfat", "msdos", "exfat", "ntfs",  "ntfs3", "fuseblk", "hfs", "hfsplus",  "overlay"});
    if (localDisk)
        return removableDevice ? StorageKind::Removable : StorageKind::Fixed;
    return StorageKind::Unknown;
}

StorageKind StorageKindOf(int directoryFd)
{
    struct stat info {};
    // A descriptor that cannot be stat'ed gives Unknown before the mount table is read.
    if (::fstat(directoryFd, &info) != 0)
        return StorageKind::Unknown;
    std::vector<Mount> mounts = ParseMountInfo(ReadWholeFile("/proc/self/mountinfo"));
    const Mount* mount = MountHolding(mounts, info.st_dev, directoryFd);
    if (!mount)
        return StorageKind::Unknown;
    return ClassifyFilesystem(mount->fsType, IsRemovableBlockDevice(mount->major, mount->minor));
}

bool IsMountRoot(int directoryFd)
{
    struct stat self {
    }, parent{};
    if (::fstat(directoryFd, &self) != 0 || ::fstatat(directoryFd, "..", &parent, 0) != 0)
        return false;
    // A different device means a mount boundary. The same inode as ".." happens only where ".."
    // leads back to the directory itself, as at "/".
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

}  // namespace win::paths
