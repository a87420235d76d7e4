// Hives for the hive tests: a folder of their own, hives built from the
// committed empty one with hivex, and a second reader's view of them.
#pragma once

#include <hivex.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixture_path.h"

struct HiveTestValue {
    std::string name;
    hive_type type;
    std::string data;
};

struct HiveTestKey {
    std::string path;  // below the root, split by '\'
    std::vector<HiveTestValue> values;
};

// A temporary folder, open, removed with what it holds at the end.
class HiveFolder {
public:
    HiveFolder();
    HiveFolder(const HiveFolder&) = delete;
    HiveFolder& operator=(const HiveFolder&) = delete;
    ~HiveFolder();
    const std::filesystem::path& path() const { return m_path; }
    int fd() const { return m_fd; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // The names in the folder.
    std::set<std::string> Names() const;

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

// UTF-16LE bytes of text with a NUL unit, as REG_SZ stores it.
std::string Utf16(std::u16string_view text);

// Writes a hive holding these keys and values at `target`.
void BuildHive(const std::filesystem::path& target, const std::vector<HiveTestKey>& keys);

// The hive as reglookup lists it, one line per key and value, without the
// keys' times; a test fails when reglookup cannot read it, unless it may not.
std::multiset<std::string> ReglookupDump(const std::filesystem::path& hive, bool mustRead = true);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// The bytes of a hive with its base block's checksum made right for what
// the base block holds now.
std::string WithChecksumMadeRight(std::string hive);

// The bytes of a hive whose base block's sequence numbers differ, with its
// checksum made right again.
std::string MarkedDirty(std::string hive);
