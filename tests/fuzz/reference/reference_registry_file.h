// The registry file as it was first written: every line parsed and kept
// whole, with its key and value. The differential fuzz target holds the
// leaner RegistryFile to the same results.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/machine/registry/registry_file.h"

namespace win::registry::reference {

using detail::KeyPath;
using detail::Value;

class RegistryFile {
public:
    // Reads a file's text; nullopt when it is not a registry file that can be
    // parsed. `root` is the hive's place in the registry ("\Registry\Machine"),
    // used when the file does not say it. An empty text is an empty hive.
    static std::optional<RegistryFile> Parse(std::string_view text, std::u16string_view root);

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
    // records it twice); an empty name is the default value.
    const Value* Find(const KeyPath& key, std::u16string_view name) const;

    // Sets a value of a key. An existing value keeps its line's place and
    // name, a new one goes after the key's last value. With `createKey` a
    // missing key gets a section of its own, stamped with `now`. Returns
    // ERROR_FILE_NOT_FOUND when the key is missing and not to be created.
    LONG Set(const KeyPath& key, std::u16string_view name, const Value& value, bool createKey, std::time_t now);

    // Deletes a value; ERROR_FILE_NOT_FOUND when there is none.
    LONG Delete(const KeyPath& key, std::u16string_view name);

private:
    struct Line {
        enum class Kind { Other, Section, Value, LinkFlag };
        Kind kind = Kind::Other;
        std::string raw;             // the exact bytes, with their line ends
        KeyPath path;                // Section: the key
        std::u16string name;         // Value: its name
        std::size_t nameLength = 0;  // Value: bytes of raw up to and including '='
        Value value;                 // Value: its type and data

        static Line Of(Kind kind, std::string raw)
        {
            Line line;
            line.kind = kind;
            line.raw = std::move(raw);
            return line;
        }
    };
    struct Section {
        std::size_t header;  // index of the Section line
        std::size_t end;     // index past its last line
        KeyPath path;
        bool link = false;
    };

    static bool ParseValueLine(std::string_view text, Line& line, bool& continues);
    static bool ParseHex(std::string_view text, std::vector<BYTE>& data, bool& continues, bool continued);

    void Reindex();
    const std::vector<std::size_t>* SectionsOf(const KeyPath& key) const;
    bool IsLink(const KeyPath& key) const;
    std::optional<KeyPath> LinkTarget(const KeyPath& key) const;
    std::optional<KeyPath> Walk(KeyPath current, const KeyPath& relative, bool create, int depth) const;
    std::size_t AddSection(const KeyPath& key, std::time_t now);
    void EnsureFinalNewline();

    std::vector<Line> m_lines;
    std::u16string m_root;
    std::vector<Section> m_sections;
    std::unordered_map<std::u16string, std::vector<std::size_t>> m_sectionsByKey;  // folded path
    std::unordered_map<std::u16string, std::u16string> m_spelling;  // folded path of every key: its last name
};

}  // namespace win::registry::reference
