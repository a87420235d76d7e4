#include "platform/kernel32/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/kernel32/linux_dirent.h"
#include "platform/kernel32/mounts.h"
#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/name_order.h"
#include "platform/kernel32/paths.h"

namespace win::paths {

namespace {

constexpr int LIST_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

thread_local std::shared_ptr<DirectoryListing> t_currentListing;
thread_local std::size_t t_currentIndex = 0;

// The directory that a path names: through this thread's current entry when
// the path names it, else walked from the drive's root.
DirectoryRef OpenListedDirectory(std::string_view directoryPath, bool& isDriveRoot)
{
    auto handle = std::make_shared<DirectoryHandle>();
    handle->windowsPath = directoryPath;
    isDriveRoot = false;
    if (std::optional<CurrentEntry> current = CurrentEntryNamed(directoryPath)) {
        if (!current->isDirectory) {
            errno = ENOTDIR;
            return nullptr;
        }
        handle->fd.Reset(::openat(current->directory->fd.Get(), current->linuxName.c_str(), LIST_FLAGS));
        handle->parent = current->directory;
        handle->linuxNameInParent = std::move(current->linuxName);
    } else {
        handle->fd = OpenDirectoryForListing(directoryPath, &isDriveRoot);
    }
    if (!handle->fd.Valid())
        return nullptr;
    struct stat info {};
    if (::fstat(handle->fd.Get(), &info) != 0)
        return nullptr;
    handle->device = info.st_dev;
    return handle;
}

// The sweep stays on fixed storage. A drive root is listed: the drive's type
// was asked for before. A directory on the device of the one it was listed
// in is no mount point.
bool MayList(const DirectoryHandle& directory, bool isDriveRoot)
{
    if (isDriveRoot)
        return true;
    if (directory.parent && directory.parent->device == directory.device)
        return true;
    return !IsMountRoot(directory.fd.Get()) || StorageKindOf(directory.fd.Get()) == StorageKind::Fixed;
}

unsigned char TypeOf(int directoryFd, const char* linuxName, unsigned char type)
{
    if (type != DT_UNKNOWN)
        return type;
    struct stat info {};
    if (::fstatat(directoryFd, linuxName, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return S_ISDIR(info.st_mode)   ? DT_DIR
           : S_ISREG(info.st_mode) ? DT_REG
           : S_ISLNK(info.st_mode) ? DT_LNK
                                   : DT_UNKNOWN;
}

}  // namespace

std::shared_ptr<DirectoryListing> DirectoryListing::Open(std::string_view directoryPath)
{
    auto listing = std::make_shared<DirectoryListing>();
    listing->m_directory = OpenListedDirectory(directoryPath, listing->m_isDriveRoot);
    if (!listing->m_directory)
        return nullptr;
    if (!MayList(*listing->m_directory, listing->m_isDriveRoot)) {
        errno = EXDEV;
        return nullptr;
    }
    if (!listing->m_isDriveRoot) {
        listing->Add(".", DT_DIR);
        listing->Add("..", DT_DIR);
    }
    std::size_t first = listing->m_entries.size();
    if (!listing->ReadEntries() && listing->m_entries.size() == first)
        return nullptr;
    std::sort(listing->m_entries.begin() + first, listing->m_entries.end(), [&](const Item& a, const Item& b) {
        return ListingOrderLess(listing->WindowsNameOf(a), listing->WindowsNameOf(b));
    });
    return listing;
}

// Reads every name with getdents64 into the listing; false, with the error
// kept, when the directory could not be read to its end.
bool DirectoryListing::ReadEntries()
{
    alignas(LinuxDirent64) char buffer[32768];
    int fd = m_directory->fd.Get();
    for (;;) {
        long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_readError = errno;
            return false;
        }
        if (got == 0)
            return true;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += entry->d_reclen;
            std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            Add(name, TypeOf(fd, entry->d_name, entry->d_type));
        }
    }
}

std::optional<ListedEntry> DirectoryListing::Next()
{
    if (AtEnd())
        return std::nullopt;
    const Item& item = m_entries[m_next++];
    if (t_currentListing.get() != this)
        t_currentListing = shared_from_this();
    t_currentIndex = m_next - 1;
    std::string_view windowsName = WindowsNameOf(item);
    bool isHidden = windowsName.starts_with('.') && windowsName != "." && windowsName != "..";
    return ListedEntry{windowsName, LinuxNameOf(item), item.type == DT_DIR, item.type == DT_REG, isHidden};
}

void DirectoryListing::Add(std::string_view linuxName, unsigned char type)
{
    std::string windowsName = WindowsNameFromLinux(linuxName);
    Item item{};
    item.linuxOffset = static_cast<std::uint32_t>(m_names.size());
    item.linuxLength = static_cast<std::uint16_t>(linuxName.size());
    m_names += linuxName;
    if (windowsName == linuxName) {
        item.windowsOffset = item.linuxOffset;
    } else {
        item.windowsOffset = static_cast<std::uint32_t>(m_names.size());
        m_names += windowsName;
    }
    item.windowsLength = static_cast<std::uint16_t>(windowsName.size());
    item.type = type;
    m_entries.push_back(item);
}

std::string_view DirectoryListing::WindowsNameOf(const Item& item) const
{
    return std::string_view(m_names).substr(item.windowsOffset, item.windowsLength);
}

std::string_view DirectoryListing::LinuxNameOf(const Item& item) const
{
    return std::string_view(m_names).substr(item.linuxOffset, item.linuxLength);
}

std::optional<CurrentEntry> CurrentEntryNamed(std::string_view windowsPath)
{
    const DirectoryListing* listing = t_currentListing.get();
    if (!listing)
        return std::nullopt;
    return listing->EntryIfNamed(windowsPath, t_currentIndex);
}

std::optional<CurrentEntry> DirectoryListing::EntryIfNamed(std::string_view windowsPath, std::size_t index) const
{
    const std::string& directoryPath = m_directory->windowsPath;
    const Item& item = m_entries[index];
    std::string_view name = WindowsNameOf(item);
    if (windowsPath.size() != directoryPath.size() + 1 + name.size() || !windowsPath.starts_with(directoryPath) ||
        windowsPath[directoryPath.size()] != '\\' || !windowsPath.ends_with(name))
        return std::nullopt;
    if (name == "." || name == "..")
        return std::nullopt;
    return CurrentEntry{m_directory, std::string(LinuxNameOf(item)), item.type == DT_REG, item.type == DT_DIR};
}

}  // namespace win::paths
