/*
 * Read opens the directory and refuses the mount root of storage that is not fixed. Outside a
 * drive root it puts "." and ".." first, then every entry still present, under its Windows name
 * with its attributes. It sorts the entries after the dot entries and trims both buffers to size.
 * Add appends each name to the shared name buffer and records its offset and length, which NameOf
 * uses to find it again. Next hands the entries out in order, copying each name with a closing
 * NUL.
 */
#include "platform/crt/directory_listing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel32/directory_entries.h"
#include "platform/kernel32/mounts.h"
#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/name_order.h"
#include "platform/kernel32/paths.h"

namespace win {

namespace {

// Directories get _A_SUBDIR and everything else, symbolic links included, _A_ARCH; only non-links
// lacking the owner's write bit are marked read-only, and a name starting with '.' is hidden.
unsigned AttributesOf(std::string_view name, const struct stat& info)
{
    unsigned attrib = S_ISDIR(info.st_mode) ? _A_SUBDIR : _A_ARCH;
    if (!S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR))
        attrib |= _A_RDONLY;
    if (name.starts_with('.'))
        attrib |= _A_HIDDEN;
    return attrib;
}

// The sweep stays on fixed storage. A drive root is listed: the drive's type
// was asked for before.
bool MayList(int directoryFd, bool isDriveRoot)
{
    // Only a mount root of storage other than fixed is refused; any other directory, and any drive
    // root, may be listed.
    return isDriveRoot || !paths::IsMountRoot(directoryFd)
        || paths::StorageKindOf(directoryFd) == paths::StorageKind::Fixed;
}

}  // namespace

std::optional<DirectoryListing> DirectoryListing::Read(std::string_view directoryPath)
{
    bool isDriveRoot = false;
    paths::UniqueFd directory = paths::OpenDirectory(directoryPath, &isDriveRoot);
    if (!directory.Valid() || !MayList(directory.Get(), isDriveRoot))
        return std::nullopt;

    DirectoryListing listing;
    if (!isDriveRoot) {
        listing.Add(".", _A_SUBDIR);
        listing.Add("..", _A_SUBDIR);
    }
    // The sort starts here, so "." and ".." stay in front whatever the other names are.
    std::size_t first = listing.m_entries.size();
    bool listed = paths::ForEachDirectoryEntry(directory.Get(), [&](std::string_view linuxName) {
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW describes a link as itself, so a link to a directory is listed with
        // _A_ARCH, never _A_SUBDIR.
        if (::fstatat(directory.Get(), std::string(linuxName).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return;  // gone since it was read
        std::string name = paths::WindowsNameFromLinux(linuxName);
        // A name of FIND_DATA_NAME_SIZE bytes or more is left out, so Next's copy of name plus NUL
        // always fits findData.name; this also keeps each length within the 16-bit Item field.
        if (name.size() < FIND_DATA_NAME_SIZE)
            listing.Add(name, AttributesOf(name, info));
    });
    // A listing that fails part way is dropped whole; the caller never sees a partial one.
    if (!listed)
        return std::nullopt;
    std::sort(listing.m_entries.begin() + first, listing.m_entries.end(), [&](const Item& a, const Item& b) {
        return paths::ListingOrderLess(listing.NameOf(a), listing.NameOf(b));
    });
    listing.m_names.shrink_to_fit();
    listing.m_entries.shrink_to_fit();
    return listing;
}

bool DirectoryListing::Next(_finddata_t& findData)
{
    if (AtEnd())
        return false;
    // m_next moves past the entry handed out; AtEnd becomes true once it equals the entry count.
    const Item& item = m_entries[m_next++];
    findData.attrib = item.attrib;
    std::string_view name = NameOf(item);
    std::memcpy(findData.name, name.data(), name.size());
    findData.name[name.size()] = '\0';
    return true;
}

void DirectoryListing::Add(std::string_view name, unsigned attrib)
{
    // The offset is narrowed to 32 bits, so the names of one listing must total under 4 GiB.
    m_entries.push_back(Item{static_cast<std::uint32_t>(m_names.size()), static_cast<std::uint16_t>(name.size()),
                             static_cast<std::uint8_t>(attrib)});
    m_names += name;
}

}  // namespace win
