#include "platform/machine/hive/nt_hive_edit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/machine/hive/ascii_case.h"

namespace win::hive::detail {

namespace {

constexpr std::size_t BASE_BLOCK_SIZE = 4096;
constexpr std::size_t PRIMARY_SEQUENCE_AT = 4;
constexpr std::size_t SECONDARY_SEQUENCE_AT = 8;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Malloced = std::unique_ptr<T, FreeDeleter>;

LONG HivexStatus(int error)
{
    return error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BADDB;
}

std::uint32_t LittleEndian32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// ERROR_BADDB for no base block, ERROR_REGISTRY_IO_FAILED for one whose two
// sequence numbers differ: a write that Windows finishes from the logs at
// its next start.
LONG CheckBaseBlock(int fd)
{
    unsigned char block[BASE_BLOCK_SIZE];
    std::size_t got = 0;
    while (got < sizeof block) {
        ssize_t n = ::pread(fd, block + got, sizeof block - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ERROR_BADDB;
        got += static_cast<std::size_t>(n);
    }
    if (std::memcmp(block, "regf", 4) != 0)
        return ERROR_BADDB;
    if (LittleEndian32(block + PRIMARY_SEQUENCE_AT) != LittleEndian32(block + SECONDARY_SEQUENCE_AT))
        return ERROR_REGISTRY_IO_FAILED;
    return ERROR_SUCCESS;
}

}  // namespace

NtHive::~NtHive()
{
    if (m_hive)
        hivex_close(m_hive);
}

LONG NtHive::Open(const HiveCopy& copy)
{
    if (LONG status = CheckBaseBlock(copy.memory.get()); status != ERROR_SUCCESS)
        return status;
    // Writable, so that hivex reads the copy into memory of its own.
    m_hive = hivex_open(DescriptorPath(copy.memory.get()).c_str(), HIVEX_OPEN_WRITE);
    return m_hive ? ERROR_SUCCESS : HivexStatus(errno);
}

LONG NtHive::FindKey(std::string_view path, hive_node_h& key) const
{
    errno = 0;
    key = hivex_root(m_hive);
    if (!key)
        return HivexStatus(errno);
    while (!path.empty()) {
        std::size_t end = path.find('\\');
        std::string name(path.substr(0, end));
        path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
        if (name.empty())
            continue;
        if (name.find('\0') != std::string::npos)
            return ERROR_FILE_NOT_FOUND;
        errno = 0;
        key = hivex_node_get_child(m_hive, key, name.c_str());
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
        if (!data && (size != 0 || errno != 0))
            return HivexStatus(errno);
        values.push_back({name.get(), type, data ? std::string(data.get(), size) : std::string()});
    }
    return ERROR_SUCCESS;
}

LONG NtHive::WriteValues(hive_node_h key, const std::vector<HiveValue>& values)
{
    std::vector<hive_set_value> set;
    set.reserve(values.size());
    for (const HiveValue& value : values)
        set.push_back({const_cast<char*>(value.name.c_str()), value.type, value.data.size(),
                       const_cast<char*>(value.data.data())});
    return hivex_node_set_values(m_hive, key, set.size(), set.data(), 0) == 0 ? ERROR_SUCCESS : HivexStatus(errno);
}

LONG NtHive::Commit(FileDescriptor& content)
{
    content = FileDescriptor(CreateMemoryFile("hive-changed"));
    if (!content)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (hivex_commit(m_hive, DescriptorPath(content.get()).c_str(), 0) != 0)
        return errno == ENOSPC ? ERROR_NOT_ENOUGH_MEMORY : HivexStatus(errno);
    return ERROR_SUCCESS;
}

int FindValue(const std::vector<HiveValue>& values, std::string_view name)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (EqualIgnoringAsciiCase(values[i].name, name))
            return static_cast<int>(i);
    return -1;
}

}  // namespace win::hive::detail
