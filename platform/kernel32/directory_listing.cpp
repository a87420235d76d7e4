/*
 * Builds one directory search. The directory is opened, either by Windows path or by its listed
 * name through its parent's open descriptor. Its device is recorded and checked against the
 * fixed-storage rule. It is then read whole with getdents64 into one string of names plus a vector
 * of offset records, sorted on Windows names. "." and ".." stay unsorted at the front, except at a
 * drive root, which has neither. Next walks the records with m_next. Current rebuilds an Entry for
 * the record handed out last, sharing the open directory, and OpenSubdirectory opens the next
 * level through it.
 */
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

// With O_NOFOLLOW, a subdirectory name that is a symbolic link makes openat fail instead of being
// followed.
constexpr int LIST_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Fills in the device of a directory just opened; null when it was not.
DirectoryRef Opened(std::shared_ptr<DirectoryHandle> handle)
{
    // An invalid descriptor means the open failed; the errno that open set is left for the caller.
    if (!handle->fd.Valid())
        return nullptr;
    struct stat info {};
    if (::fstat(handle->fd.Get(), &info) != 0)
        return nullptr;
    // The device lets MayList tell whether a subdirectory crosses into another mount than its
    // parent.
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
    // Same device as its parent means no mount boundary was crossed, so the storage checks are
    // skipped.
    if (directory.parent && directory.parent->device == directory.device)
        return true;
    // Otherwise the directory is refused only when it is a mount root whose storage is not fixed.
    return !IsMountRoot(directory.fd.Get()) || StorageKindOf(directory.fd.Get()) == StorageKind::Fixed;
}

unsigned char TypeOf(int directoryFd, const char* linuxName, unsigned char type)
{
    // A type the directory already reported is kept; only DT_UNKNOWN costs an fstatat, which does
    // not follow links, so a link reports as DT_LNK.
    if (type != DT_UNKNOWN)
        return type;
    struct stat info {};
    if (::fstatat(directoryFd, linuxName, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    // A device, fifo or socket stays DT_UNKNOWN, so Next reports it as neither file nor directory.
    return S_ISDIR(info.st_mode)   ? DT_DIR
           : S_ISREG(info.st_mode) ? DT_REG
           : S_ISLNK(info.st_mode) ? DT_LNK
                                   : DT_UNKNOWN;
}

}  // namespace

std::shared_ptr<DirectoryListing> DirectoryListing::Open(std::string_view directoryPath)
{
    auto handle = std::make_shared<DirectoryHandle>();
    handle->windowsPath = directoryPath;
    // OpenDirectoryForListing sets this when the path names a drive's root; List then adds no "."
    // and "..".
    bool isDriveRoot = false;
    handle->fd = OpenDirectoryForListing(directoryPath, &isDriveRoot);
    DirectoryRef directory = Opened(std::move(handle));
    return directory ? List(std::move(directory), isDriveRoot) : nullptr;
}

std::shared_ptr<DirectoryListing> DirectoryListing::OpenSubdirectory(const DirectoryListing& parent)
{
    std::optional<CurrentEntry> current = parent.Current();
    // Current is nullopt both before the first Next and for "." or "..", hence EINVAL; a current
    // entry that is not a directory gives ENOTDIR.
    if (!current || !current->isDirectory) {
        errno = current ? ENOTDIR : EINVAL;
        return nullptr;
    }
    auto handle = std::make_shared<DirectoryHandle>();
    handle->windowsPath = std::move(current->entry.windowsPath);
    // Opened by the listed Linux name relative to the parent's open descriptor, so the path above
    // is not walked again.
    handle->fd.Reset(::openat(parent.m_directory->fd.Get(), current->entry.linuxName.c_str(), LIST_FLAGS));
    // The shared parent keeps the parent's descriptor open as long as this listing or any entry
    // taken from it lives.
    handle->parent = parent.m_directory;
    handle->linuxNameInParent = std::move(current->entry.linuxName);
    DirectoryRef directory = Opened(std::move(handle));
    return directory ? List(std::move(directory), false) : nullptr;
}

std::shared_ptr<DirectoryListing> DirectoryListing::List(DirectoryRef directory, bool isDriveRoot)
{
    auto listing = std::make_shared<DirectoryListing>();
    listing->m_directory = std::move(directory);
    listing->m_isDriveRoot = isDriveRoot;
    if (!MayList(*listing->m_directory, listing->m_isDriveRoot)) {
        errno = EXDEV;
        return nullptr;
    }
    // The dot entries are added before `first` is taken, so the sort below leaves them at the
    // front.
    if (!listing->m_isDriveRoot) {
        listing->Add(".", DT_DIR);
        listing->Add("..", DT_DIR);
    }
    std::size_t first = listing->m_entries.size();
    // The listing is dropped only when a read failed and no name at all was read; otherwise what
    // was read is kept and ReadError reports the errno.
    if (!listing->ReadEntries() && listing->m_entries.size() == first)
        return nullptr;
    // The comparator reads through m_names, which no longer grows after ReadEntries, so its views
    // stay valid during the sort.
    std::sort(listing->m_entries.begin() + first, listing->m_entries.end(), [&](const Item& a, const Item& b) {
        return ListingOrderLess(listing->WindowsNameOf(a), listing->WindowsNameOf(b));
    });
    return listing;
}

// Reads every name with getdents64 into the listing; false, with the error
// kept, when the directory could not be read to its end.
bool DirectoryListing::ReadEntries()
{
    // Each call fills up to 32 KiB of records; the loop repeats until getdents64 returns 0 at the
    // end of the directory.
    alignas(LinuxDirent64) char buffer[32768];
    int fd = m_directory->fd.Get();
    for (;;) {
        long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        // A call interrupted by a signal is retried rather than reported.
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
            // d_reclen covers the name and its padding, so offset lands on the start of the next
            // record.
            offset += entry->d_reclen;
            std::string_view name(entry->d_name);
            // The kernel's own dot entries are skipped; List added its own already, and a drive
            // root gets none.
            if (name == "." || name == "..")
                continue;
            // The type is resolved now through the same descriptor, so Next need not touch the
            // file system.
            Add(name, TypeOf(fd, entry->d_name, entry->d_type));
        }
    }
}

std::optional<ListedEntry> DirectoryListing::Next()
{
    if (AtEnd())
        return std::nullopt;
    // Advancing m_next makes this record the current one, which Current finds at m_next - 1.
    const Item& item = m_entries[m_next++];
    std::string_view windowsName = WindowsNameOf(item);
    // A name starting with a dot is hidden, except "." and "..": ".profile" is hidden, ".." is
    // not.
    bool isHidden = windowsName.starts_with('.') && windowsName != "." && windowsName != "..";
    return ListedEntry{windowsName, LinuxNameOf(item), item.type == DT_DIR, item.type == DT_REG, isHidden};
}

void DirectoryListing::Add(std::string_view linuxName, unsigned char type)
{
    // Both names go into m_names. When escaping leaves the name unchanged, the Windows offset
    // reuses the Linux bytes: "a.txt" adds 5 bytes with equal offsets, while a name that changes
    // adds both forms.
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

std::optional<CurrentEntry> DirectoryListing::Current() const
{
    if (m_next == 0)
        return std::nullopt;
    const Item& item = m_entries[m_next - 1];
    std::string_view name = WindowsNameOf(item);
    // The dot entries have no Entry of their own to open or change.
    if (name == "." || name == "..")
        return std::nullopt;
    CurrentEntry current{{}, item.type == DT_REG, item.type == DT_DIR};
    current.entry.directory = m_directory;
    // The Entry carries the shared open directory and the listed Linux name, which later calls use
    // to reach the file without walking its path.
    current.entry.linuxName = LinuxNameOf(item);
    const std::string& directoryPath = m_directory->windowsPath;
    // A separator is added only when the path lacks one: "C:\" with "a.txt" gives "C:\a.txt", and
    // "C:\dir" gives "C:\dir\a.txt".
    current.entry.windowsPath = directoryPath + (directoryPath.ends_with('\\') ? "" : "\\") + std::string(name);
    current.entry.exists = true;
    return current;
}

}  // namespace win::paths
