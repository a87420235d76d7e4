// One NT-family hive, read through hivex from a copy in memory: its base
// block checked, keys found by path, values read, replaced and committed.
#pragma once

#include <hivex.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/windef.h"
#include "platform/machine/hive/hive_file.h"

namespace win::hive::detail {

// One value as hivex hands it over and takes it back.
struct HiveValue {
    std::string name;  // UTF-8, "" for the key's default value
    hive_type type;
    std::string data;  // the bytes as stored
};

// One key, or one value of a key, of a hive: the key's place in the file,
// and hashes of its name and of its data.
struct DigestEntry {
    std::uint64_t node;
    std::uint64_t name;
    std::uint64_t content;
    auto operator<=>(const DigestEntry&) const = default;
};

DigestEntry ValueEntry(hive_node_h key, const HiveValue& value);

class NtHive {
public:
    NtHive() = default;
    NtHive(const NtHive&) = delete;
    NtHive& operator=(const NtHive&) = delete;
    ~NtHive();

    // Opens the hive in the memory file `memory`, checking its base block
    // against it first, into memory of hivex's own, to change it:
    // ERROR_BADDB for a file that is no hive or that hivex refuses,
    // ERROR_REGISTRY_IO_FAILED for a hive whose base block says changes
    // still wait in its logs, ERROR_REGISTRY_CORRUPT for a base block that
    // the file does not bear out, ERROR_NOT_ENOUGH_MEMORY.
    LONG OpenToChange(int memory);

    // Opens the hive in the memory file `memory` as it is, to read it, with
    // the same checks.
    LONG OpenToRead(int memory);

    // Lets hivex's memory of the hive go; Open it again to use it.
    void Close();

    // Every key and value that the hive holds, sorted: ERROR_REGISTRY_CORRUPT
    // for a key reached twice, the status of a failed read otherwise.
    LONG Digest(std::vector<DigestEntry>& entries) const;

    // The key at `path` (components split by '\', matched without regard to
    // case; "" is the root): ERROR_FILE_NOT_FOUND when one is missing.
    LONG FindKey(std::string_view path, hive_node_h& key) const;

    // The values of `key` in their order. ERROR_BADDB for one whose name or
    // data cannot be handed back unchanged.
    LONG ReadValues(hive_node_h key, std::vector<HiveValue>& values) const;

    // Makes `values` the values of `key`.
    LONG WriteValues(hive_node_h key, const std::vector<HiveValue>& values);

    // Writes the whole hive into a new memory file, `content`.
    LONG Commit(FileDescriptor& content);

private:
    LONG Open(int memory, int flags);

    hive_h* m_hive = nullptr;
};

// The index of the value named `name` (ASCII case folded) in `values`, or -1.
int FindValue(const std::vector<HiveValue>& values, std::string_view name);

}  // namespace win::hive::detail
