/*
 * Wraps one hivex handle over a hive held in a memory file. Open checks the regf base block
 * against the file first, then passes hivex a path naming the descriptor; FindKey, ReadValues,
 * WriteValues and Commit then use that handle until Close or destruction. Values are read and
 * written as whole lists, so a change means reading the vector, editing it and writing all of it
 * back. Digest turns every key and value into sorted hash entries, so two opened hives can be
 * compared entry by entry, and ValueEntry builds the same kind of entry for a single value.
 */
#include "platform/machine/hive/nt_hive_edit.h"

#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <unordered_set>

#include "platform/machine/hive/ascii_case.h"

namespace win::hive::detail {

namespace {

// Byte offsets into the 4096-byte base block; the bins start right after the block, so a bin at
// bins offset `at` lies at file offset 4096 + at.
constexpr std::size_t BASE_BLOCK_SIZE = 4096;
constexpr std::size_t PRIMARY_SEQUENCE_AT = 4;
constexpr std::size_t SECONDARY_SEQUENCE_AT = 8;
constexpr std::size_t ROOT_CELL_AT = 0x24;
constexpr std::size_t BINS_SIZE_AT = 0x28;
constexpr std::size_t CHECKSUM_AT = 0x1FC;
// A root cell offset below this would point into the first bin's own header.
constexpr std::size_t BIN_HEADER_SIZE = 0x20;

// Lets unique_ptr release what hivex hands back with malloc.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Malloced = std::unique_ptr<T, FreeDeleter>;

// hivex reports failure through errno: ENOMEM becomes ERROR_NOT_ENOUGH_MEMORY, and anything else,
// including 0, becomes ERROR_BADDB.
LONG HivexStatus(int error)
{
    return error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BADDB;
}

// The cast on the top byte keeps the shift by 24 in unsigned arithmetic, so a byte of 0x80 or more
// does not reach the sign bit of an int.
std::uint32_t LittleEndian32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads `size` bytes at `offset`; false when the file holds fewer.
bool ReadAt(int fd, unsigned char* buffer, std::size_t size, off_t offset)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
        // A read interrupted by a signal is retried; 0 bytes means end of file, so a short file
        // returns false.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The base block's checksum: the XOR of its first 127 double words, with
// the two values that mean something else moved aside.
std::uint32_t Checksum(const unsigned char* block)
{
    std::uint32_t sum = 0;
    // Offsets 0 to 0x1F8 in steps of 4 are the 127 double words before the stored checksum at
    // 0x1FC.
    for (std::size_t at = 0; at < CHECKSUM_AT; at += 4)
        sum ^= LittleEndian32(block + at);
    // Example: an XOR of 0 is stored as 1, and 0xFFFFFFFF as 0xFFFFFFFE.
    return sum == 0xFFFFFFFF ? 0xFFFFFFFE : sum == 0 ? 1 : sum;
}

// True when the hive bins follow each other from the first to exactly
// `binsSize` bytes, each where its header says and no larger than the rest.
bool BinsCover(int fd, std::uint32_t binsSize)
{
    unsigned char header[BIN_HEADER_SIZE];
    // Example: with binsSize 8192, a bin at 0 of size 4096 and one at 4096 of size 4096 end
    // exactly at 8192; a second bin of 8192 would fail the size check.
    for (std::uint32_t at = 0; at < binsSize;) {
        if (!ReadAt(fd, header, sizeof header, static_cast<off_t>(BASE_BLOCK_SIZE) + at))
            return false;
        std::uint32_t size = LittleEndian32(header + 8);
        // Each header must start with "hbin" and record its own bins offset at +4. Its size must
        // be a non-zero multiple of 4096 that does not run past binsSize, so `at` grows on every
        // pass and cannot overflow.
        if (std::memcmp(header, "hbin", 4) != 0 || LittleEndian32(header + 4) != at || size == 0 ||
            size % BASE_BLOCK_SIZE != 0 || size > binsSize - at)
            return false;
        at += size;
    }
    return true;
}

// Checks the base block against the file before hivex sees it: ERROR_BADDB
// for no base block, ERROR_REGISTRY_IO_FAILED for one whose two sequence
// numbers differ (a write that Windows finishes from the logs at its next
// start), ERROR_REGISTRY_CORRUPT for a checksum, a bins size or a root cell
// that the file does not bear out.
LONG CheckBaseBlock(int fd)
{
    unsigned char block[BASE_BLOCK_SIZE];
    struct stat st {};
    // fstat provides the file size for the bins check below.
    if (::fstat(fd, &st) != 0 || !ReadAt(fd, block, sizeof block, 0) || std::memcmp(block, "regf", 4) != 0)
        return ERROR_BADDB;
    if (Checksum(block) != LittleEndian32(block + CHECKSUM_AT))
        return ERROR_REGISTRY_CORRUPT;
    // Checked before the bins, because a dirty hive is reported as such even when its bins also
    // disagree.
    if (LittleEndian32(block + PRIMARY_SEQUENCE_AT) != LittleEndian32(block + SECONDARY_SEQUENCE_AT))
        return ERROR_REGISTRY_IO_FAILED;
    std::uint32_t binsSize = LittleEndian32(block + BINS_SIZE_AT);
    std::uint32_t rootCell = LittleEndian32(block + ROOT_CELL_AT);
    // The sum is taken in 64 bits so that a binsSize near 2^32 plus 4096 cannot wrap and pass the
    // size check.
    if (binsSize == 0 || binsSize % BASE_BLOCK_SIZE != 0 ||
        static_cast<std::uint64_t>(binsSize) + BASE_BLOCK_SIZE > static_cast<std::uint64_t>(st.st_size) ||
        rootCell < BIN_HEADER_SIZE || rootCell >= binsSize || !BinsCover(fd, binsSize))
        return ERROR_REGISTRY_CORRUPT;
    return ERROR_SUCCESS;
}

// A 64-bit FNV-1a hash of some pieces of bytes.
std::uint64_t Hash(std::initializer_list<std::string_view> pieces)
{
    // FNV-1a 64-bit offset basis and prime.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::string_view piece : pieces) {
        for (char c : piece)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        // The 0xFF after each piece makes ("ab","c") and ("a","bc") feed different byte sequences.
        hash = (hash ^ 0xFF) * 0x100000001b3ULL;  // ends the piece
    }
    return hash;
}

// The enum's bytes as the process holds them; the hash is only compared within one process.
std::string_view Bytes(const hive_type& type)
{
    return {reinterpret_cast<const char*>(&type), sizeof type};
}

}  // namespace

NtHive::~NtHive()
{
    Close();
}

void NtHive::Close()
{
    if (m_hive)
        hivex_close(m_hive);
    // Cleared so that a second Close, or the destructor after Close, does nothing.
    m_hive = nullptr;
}

LONG NtHive::Open(int memory, int flags)
{
    // hivex never sees a file whose base block does not agree with its size and bins.
    if (LONG status = CheckBaseBlock(memory); status != ERROR_SUCCESS)
        return status;
    m_hive = hivex_open(DescriptorPath(memory).c_str(), flags);
    return m_hive ? ERROR_SUCCESS : HivexStatus(errno);
}

LONG NtHive::OpenToChange(int memory)
{
    // Writable, so that hivex reads the copy into memory of its own.
    return Open(memory, HIVEX_OPEN_WRITE);
}

LONG NtHive::OpenToRead(int memory)
{
    return Open(memory, 0);
}

LONG NtHive::Digest(std::vector<DigestEntry>& entries) const
{
    // errno is cleared before each hivex call so that a null result with errno still 0 can be told
    // apart from a set failure.
    errno = 0;
    hive_node_h root = hivex_root(m_hive);
    if (!root)
        return HivexStatus(errno);
    // Depth-first walk with an explicit stack, so a deep hive cannot exhaust the call stack.
    std::vector<hive_node_h> pending{root};
    // Each handle may be pushed only once; a second sighting means a cycle or a shared child,
    // which would otherwise loop or count a key twice.
    std::unordered_set<hive_node_h> seen{root};
    while (!pending.empty()) {
        hive_node_h node = pending.back();
        pending.pop_back();
        errno = 0;
        Malloced<char> name(hivex_node_name(m_hive, node));
        if (!name)
            return HivexStatus(errno);
        // Key entries carry content 0; their values follow as entries of their own under the same
        // node.
        entries.push_back({node, Hash({"key", {name.get(), hivex_node_name_len(m_hive, node)}}), 0});
        std::vector<HiveValue> values;
        if (LONG status = ReadValues(node, values); status != ERROR_SUCCESS)
            return status;
        for (const HiveValue& value : values)
            entries.push_back(ValueEntry(node, value));
        errno = 0;
        Malloced<hive_node_h> children(hivex_node_children(m_hive, node));
        if (!children)
            return HivexStatus(errno);
        // hivex ends the child array with a 0 handle.
        for (hive_node_h* child = children.get(); *child; ++child) {
            if (!seen.insert(*child).second)
                return ERROR_REGISTRY_CORRUPT;  // a key reached twice: no tree
            pending.push_back(*child);
        }
    }
    // Sorting makes the result independent of the order in which the walk visits keys.
    std::sort(entries.begin(), entries.end());
    return ERROR_SUCCESS;
}

DigestEntry ValueEntry(hive_node_h key, const HiveValue& value)
{
    // The value's name and its type-plus-data are hashed apart, so a change in data alone keeps
    // the name hash.
    return {key, Hash({"value", value.name}), Hash({Bytes(value.type), value.data})};
}

LONG NtHive::FindKey(std::string_view path, hive_node_h& key) const
{
    errno = 0;
    // An empty path, or one of backslashes only, returns the root.
    key = hivex_root(m_hive);
    if (!key)
        return HivexStatus(errno);
    while (!path.empty()) {
        std::size_t end = path.find('\\');
        std::string name(path.substr(0, end));
        path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
        // Empty components are skipped, so "A\\\\B" and "\\A\\B" find the same key as "A\\B".
        if (name.empty())
            continue;
        // c_str would cut a name at an embedded NUL and match a different key, so such a name
        // matches nothing.
        if (name.find('\0') != std::string::npos)
            return ERROR_FILE_NOT_FOUND;
        errno = 0;
        key = hivex_node_get_child(m_hive, key, name.c_str());
        // hivex returns 0 with errno 0 for a missing child, which is mapped to
        // ERROR_FILE_NOT_FOUND.
        if (!key)
            return errno == 0 ? ERROR_FILE_NOT_FOUND : HivexStatus(errno);
    }
    return ERROR_SUCCESS;
}

LONG NtHive::ReadValues(hive_node_h key, std::vector<HiveValue>& values) const
{
    errno = 0;
    Malloced<hive_value_h> handles(hivex_node_values(m_hive, key));
    if (!handles)
        return HivexStatus(errno);
    for (hive_value_h* handle = handles.get(); *handle; ++handle) {
        Malloced<char> name(hivex_value_key(m_hive, *handle));
        if (!name)
            return HivexStatus(errno);
        // A name with a NUL inside would not come back whole.
        if (std::strlen(name.get()) != hivex_value_key_len(m_hive, *handle))
            return ERROR_BADDB;
        hive_type type;
        std::size_t size = 0;
        errno = 0;
        Malloced<char> data(hivex_value_value(m_hive, *handle, &type, &size));
        // A null result with size 0 and errno 0 is an empty value, kept as empty data.
        if (!data && (size != 0 || errno != 0))
            return HivexStatus(errno);
        // The data is copied with its length, so NULs inside it are kept.
        values.push_back({name.get(), type, data ? std::string(data.get(), size) : std::string()});
    }
    return ERROR_SUCCESS;
}

LONG NtHive::WriteValues(hive_node_h key, const std::vector<HiveValue>& values)
{
    // hivex takes non-const pointers into `values`, which must stay unchanged until the call
    // returns.
    std::vector<hive_set_value> set;
    set.reserve(values.size());
    for (const HiveValue& value : values)
        set.push_back({const_cast<char*>(value.name.c_str()), value.type, value.data.size(),
                       const_cast<char*>(value.data.data())});
    // The list replaces every value the key had, so a value missing from `values` is deleted.
    return hivex_node_set_values(m_hive, key, set.size(), set.data(), 0) == 0 ? ERROR_SUCCESS : HivexStatus(errno);
}

LONG NtHive::Commit(FileDescriptor& content)
{
    // Any earlier descriptor in `content` is replaced first, so on failure `content` holds the
    // new, unfinished file.
    content = FileDescriptor(CreateMemoryFile("hive-changed"));
    if (!content)
        return ERROR_NOT_ENOUGH_MEMORY;
    // A full memory file reports ENOSPC, which is mapped to ERROR_NOT_ENOUGH_MEMORY.
    if (hivex_commit(m_hive, DescriptorPath(content.get()).c_str(), 0) != 0)
        return errno == ENOSPC ? ERROR_NOT_ENOUGH_MEMORY : HivexStatus(errno);
    return ERROR_SUCCESS;
}

// Returns the first match, so of two names that differ only in ASCII case, the earlier one is
// found.
int FindValue(const std::vector<HiveValue>& values, std::string_view name)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (EqualIgnoringAsciiCase(values[i].name, name))
            return static_cast<int>(i);
    return -1;
}

}  // namespace win::hive::detail
