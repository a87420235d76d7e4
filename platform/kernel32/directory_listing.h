// The entries of one directory search, in listing order, read once through
// a directory that stays open until the search ends. The entry handed out
// last is the search's current entry: it is opened through the open
// directory by its listed name, and a subdirectory is listed from there,
// never by walking its path again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel32/directory_handle.h"
#include "platform/kernel32/paths.h"

namespace win::paths {

struct ListedEntry {
    std::string_view windowsName;
    std::string_view linuxName;
    bool isDirectory;
    bool isRegularFile;
    bool isHidden;
};

struct CurrentEntry {
    Entry entry;
    bool isRegularFile;
    bool isDirectory;
};

class DirectoryListing {
public:
    // Lists the directory that a Windows path names. Null when it cannot be
    // listed, with errno: ENOENT when it is missing, EXDEV when it is the
    // mount point of storage that is not fixed (pseudo, removable, CD-ROM,
    // remote or RAM file systems), another code when it cannot be read.
    // A listing that failed part way keeps what was read before the failure
    // and reports it as ReadError.
    static std::shared_ptr<DirectoryListing> Open(std::string_view directoryPath);

    // As Open, for the current entry of `parent`, opened through the
    // parent's open directory by its listed name; ENOTDIR when that entry
    // is not a directory.
    static std::shared_ptr<DirectoryListing> OpenSubdirectory(const DirectoryListing& parent);

    // The next entry, made the current entry; nullopt at the end.
    std::optional<ListedEntry> Next();

    // The entry that Next handed out last; nullopt before the first, and
    // for "." and "..".
    std::optional<CurrentEntry> Current() const;

    bool AtEnd() const { return m_next == m_entries.size(); }
    // The errno of a failure part way through the listing; 0 when whole.
    int ReadError() const { return m_readError; }
    const DirectoryRef& Directory() const { return m_directory; }

private:
    struct Item {
        std::uint32_t windowsOffset;
        std::uint32_t linuxOffset;
        std::uint16_t windowsLength;
        std::uint16_t linuxLength;
        std::uint8_t type;  // d_type
    };

    static std::shared_ptr<DirectoryListing> List(DirectoryRef directory, bool isDriveRoot);
    void Add(std::string_view linuxName, unsigned char type);
    std::string_view WindowsNameOf(const Item& item) const;
    std::string_view LinuxNameOf(const Item& item) const;
    bool ReadEntries();

    DirectoryRef m_directory;
    bool m_isDriveRoot = false;
    std::string m_names;
    std::vector<Item> m_entries;
    std::size_t m_next = 0;
    int m_readError = 0;
};

}  // namespace win::paths
