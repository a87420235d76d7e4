/*
 * Helpers for hive tests: a temporary folder removed on destruction, UTF-16 value data, hive
 * building with hivex, a reglookup dump turned into comparable lines, and raw byte reading and
 * writing. MarkedDirty and WithChecksumMadeRight take and return whole hive images as strings, the
 * form ReadBytes and WriteBytes use.
 */
#include "tests/platform/machine/hive/hive_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

HiveFolder::HiveFolder()
{
    // mkdtemp fills in the Xs in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/orvane-hive-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    m_fd = ::open(pattern, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

HiveFolder::~HiveFolder()
{
    ::close(m_fd);
    std::error_code error;
    // The error_code form keeps remove_all from throwing out of the destructor.
    fs::remove_all(m_path, error);
}

std::set<std::string> HiveFolder::Names() const
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_path))
        names.insert(entry.path().filename());
    return names;
}

std::string Utf16(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    // Low byte first, then two zero bytes as the terminator: u"A" gives A, 0, 0, 0.
    return bytes + std::string(2, '\0');
}

void BuildHive(const fs::path& target, const std::vector<HiveTestKey>& keys)
{
    // Each build opens the empty fixture for writing, and commit writes the result to target,
    // leaving the fixture file unchanged.
    hive_h* hive = hivex_open(FixturePath("empty.hive").c_str(), HIVEX_OPEN_WRITE);
    ASSERT_NE(hive, nullptr);
    for (const HiveTestKey& key : keys) {
        hive_node_h node = hivex_root(hive);
        std::stringstream path(key.path);
        // Each backslash-separated name reuses an existing child or adds one, so keys sharing a
        // prefix share nodes.
        for (std::string name; std::getline(path, name, '\\');) {
            hive_node_h child = hivex_node_get_child(hive, node, name.c_str());
            node = child ? child : hivex_node_add_child(hive, node, name.c_str());
            ASSERT_NE(node, 0u) << key.path;
        }
        std::vector<hive_set_value> values;
        for (const HiveTestValue& value : key.values)
            values.push_back({const_cast<char*>(value.name.c_str()), value.type, value.data.size(),
                              const_cast<char*>(value.data.data())});
        // hivex_node_set_values replaces all of a node's values, so a key listed twice keeps only
        // its last values.
        ASSERT_EQ(hivex_node_set_values(hive, node, values.size(), values.data(), 0), 0) << key.path;
    }
    ASSERT_EQ(hivex_commit(hive, target.c_str(), 0), 0);
    hivex_close(hive);
}

std::multiset<std::string> ReglookupDump(const fs::path& hive, bool mustRead)
{
    // -H drops the header line, and stderr is merged so error messages land in the dump.
    std::string command = "reglookup -H '" + hive.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::multiset<std::string> lines;
    if (!pipe)
        return lines;
    char buffer[4096];
    // A multiset ignores order but still counts repeated lines.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.insert(line.substr(0, line.rfind(',')));  // the key's time is not compared
    }
    int status = ::pclose(pipe);
    // The exit status is checked only when the hive must be readable.
    if (mustRead) {
        EXPECT_EQ(status, 0) << "reglookup could not read " << hive;
    }
    return lines;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string WithChecksumMadeRight(std::string hive)
{
    std::uint32_t checksum = 0;
    // XOR of the 127 32-bit words in the first 508 bytes, stored at byte 508, so the image must
    // hold at least 512 bytes.
    for (std::size_t at = 0; at < 508; at += 4) {
        std::uint32_t word;
        std::memcpy(&word, hive.data() + at, 4);
        checksum ^= word;
    }
    std::memcpy(hive.data() + 508, &checksum, 4);
    return hive;
}

std::string MarkedDirty(std::string hive)
{
    hive[8] = static_cast<char>(hive[8] + 1);  // the secondary sequence number
    // Recomputing the checksum leaves the sequence number as the only changed field.
    return WithChecksumMadeRight(std::move(hive));
}
