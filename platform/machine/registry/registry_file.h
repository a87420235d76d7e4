// One registry file in Wine's text format, kept line for line: every line
// that no change touches is written back exactly as it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/windef.h"

namespace win::registry::detail {

// A key path below the hive's root, one name per key.
using KeyPath = std::vector<std::u16string>;

constexpr DWORD TYPE_SZ = 1;
constexpr DWORD TYPE_EXPAND_SZ = 2;
constexpr DWORD TYPE_BINARY = 3;
constexpr DWORD TYPE_DWORD = 4;
constexpr DWORD TYPE_LINK = 6;
constexpr DWORD TYPE_MULTI_SZ = 7;

struct Value {
    DWORD type = 0;
    std::vector<BYTE> data;  // as the registry keeps it: strings in UTF-16LE
};

bool IsStringType(DWORD type);
std::vector<BYTE> ToBytes(std::u16string_view units);   // UTF-16LE bytes
std::u16string ToUnits(const std::vector<BYTE>& data);  // an odd last byte is dropped

// Splits "A\B\C" into its names; empty names (doubled, leading or trailing
// backslashes) are skipped.
KeyPath SplitPath(std::u16string_view path);

class RegistryFile {
public:
    // Reads a file's text, which the file keeps; nullopt when it is not a
    // registry file that can be parsed, or holds 4 GiB or more. `root` is the
    // hive's place in the registry ("\Registry\Machine"), used when the file
    // does not say it. An empty text is an empty hive.
    static std::optional<RegistryFile> Parse(std::string text, std::u16string_view root);

    // The file's text; unchanged lines come out byte for byte.
    std::string Text() const;

    // Hands the file's text to `write` piece by piece, without building it
    // whole; stops at the first piece that `write` refuses.
    bool WriteText(const std::function<bool(std::string_view)>& write) const;

    // True when the key is recorded, by a section of its own or as the parent
    // of one. The hive's root always exists.
    bool Exists(const KeyPath& key) const;

    // The key that `relative` names below the existing key `from`, with every
    // link key on the way followed, spelled as the file spells it; nullopt
    // when it is missing or a link cannot be followed.
    std::optional<KeyPath> Resolve(const KeyPath& from, const KeyPath& relative) const;

    // Like Resolve, but names that do not exist yet are kept as given, so
    // the result is where the key would be created.
    std::optional<KeyPath> ResolveForCreate(const KeyPath& relative) const;

    // The value of an existing key (the last one written when the file
    // records it twice); an empty name is the default value. The value stays
    // valid until the file is changed.
    const Value* Find(const KeyPath& key, std::u16string_view name) const;

    // Sets a value of a key. An existing value keeps its line's place and
    // name, a new one goes after the key's last value. With `createKey` a
    // missing key gets a section of its own, stamped with `now`. Returns
    // ERROR_FILE_NOT_FOUND when the key is missing and not to be created.
    LONG Set(const KeyPath& key, std::u16string_view name, const Value& value, bool createKey, std::time_t now);

    // Deletes a value; ERROR_FILE_NOT_FOUND when there is none.
    LONG Delete(const KeyPath& key, std::u16string_view name);

private:
    // A line of the file, with the lines that continue a value: a span of
    // the text read, or of a line changed or added since.
    struct Line {
        enum class Kind : std::uint8_t { Other, Section, Value, LinkFlag };
        std::uint32_t offset = 0;  // in m_text, or the index in m_edited
        std::uint32_t length = 0;  // of the span in m_text
        Kind kind = Kind::Other;
        bool edited = false;
    };
    // A value line read: its name, where its data starts, and its data.
    struct ValueLine {
        std::u16string name;
        std::size_t nameLength = 0;  // bytes of the line up to and including '='
        Value value;
    };
    struct EditedLine {
        std::string raw;
        KeyPath path;     // Section: the key, as the caller named it
        ValueLine value;  // Value: as the caller gave it
    };
    struct Section {
        std::uint32_t header;  // index of the Section line
        std::uint32_t end;     // index past its last line
        bool link = false;
    };
    // A hash of a folded key path and a section that has it.
    struct KeyEntry {
        std::uint64_t hash;
        std::uint32_t section;
        auto operator<=>(const KeyEntry&) const = default;
    };
    // Values read from their lines by Find, kept while the file stays as it is.
    class ValueCache {
    public:
        ValueCache() = default;
        ValueCache(const ValueCache&) {}
        ValueCache& operator=(const ValueCache&);
        const Value* Keep(std::uint32_t line, Value value);
        void Clear();

    private:
        std::mutex m_mutex;
        std::unordered_map<std::uint32_t, Value> m_values;
    };

    static bool ReadValueLine(std::string_view text, std::size_t& pos, ValueLine& line);
    static bool ParseValueLine(std::string_view text, ValueLine& line, bool& continues);
    static bool ParseHex(std::string_view text, std::vector<BYTE>& data, bool& continues, bool continued);

    std::string_view Raw(const Line& line) const;
    std::string_view Raw(std::size_t index) const { return Raw(m_lines[index]); }
    KeyPath PathOf(const Section& section) const;
    ValueLine ValueOf(std::size_t index) const;
    std::u16string NameOf(std::size_t index) const;
    void Replace(std::size_t index, EditedLine edited);
    void Insert(std::size_t index, Line::Kind kind, EditedLine edited);

    void Reindex();
    std::vector<std::size_t> SectionsOf(const KeyPath& key) const;
    std::vector<std::size_t> ValuesNamed(const std::vector<std::size_t>& sections, std::u16string_view name) const;
    std::optional<std::u16string> Spelling(const KeyPath& key) const;
    bool IsLink(const KeyPath& key) const;
    std::optional<KeyPath> LinkTarget(const KeyPath& key) const;
    std::optional<KeyPath> Walk(KeyPath current, const KeyPath& relative, bool create, int depth) const;
    std::size_t AddSection(const KeyPath& key, std::time_t now);
    void EnsureFinalNewline();

    std::string m_text;                // as read
    std::vector<EditedLine> m_edited;  // lines changed or added
    std::vector<Line> m_lines;
    std::u16string m_root;
    std::vector<Section> m_sections;
    std::vector<KeyEntry> m_sectionsByKey;  // every section by its folded path, sorted
    std::vector<KeyEntry> m_firstByKey;     // every folded path a section starts with: the first such section
    mutable ValueCache m_values;
};

// The text of a value's data as Wine writes it (after `name=`); `column` is
// the width of the name part, for wrapping long hex data.
std::string FormatData(const Value& value, std::size_t column);

}  // namespace win::registry::detail
