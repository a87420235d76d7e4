// The entries of one directory search, in listing order. Names are kept back
// to back in one buffer, with a small record per entry, so that a search of
// a large directory holds little more than its names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crt/io.h"

namespace win {

class DirectoryListing {
public:
    // Lists the directory that a Windows path names; nullopt when it cannot
    // be listed: missing, unreadable, or the mount point of storage that is
    // not fixed (pseudo, removable, CD-ROM, remote or RAM file systems).
    static std::optional<DirectoryListing> Read(std::string_view directoryPath);

    // Fills the next entry; false at the end.
    bool Next(_finddata_t& findData);

    bool AtEnd() const { return m_next == m_entries.size(); }

private:
    struct Item {
        std::uint32_t offset;
        std::uint16_t length;
        std::uint8_t attrib;
    };

    void Add(std::string_view name, unsigned attrib);
    std::string_view NameOf(const Item& item) const { return std::string_view(m_names).substr(item.offset, item.length); }

    std::string m_names;
    std::vector<Item> m_entries;
    std::size_t m_next = 0;
};

}  // namespace win
