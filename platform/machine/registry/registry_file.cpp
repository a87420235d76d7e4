// Finding keys and values in a registry file: the index of its sections,
// the values read from their lines when asked for, and the walk through
// link keys.
#include "platform/machine/registry/registry_file.h"

#include <algorithm>

#include "platform/machine/registry/registry_file_syntax.h"
#include "platform/machine/registry/registry_text.h"

namespace win::registry::detail {

namespace {

// The name of the value whose data holds a link key's target.
constexpr std::u16string_view LINK_VALUE_NAME = u"SymbolicLinkValue";
// Links followed one inside another before a path is given up as a loop.
constexpr int MAX_LINK_DEPTH = 16;

// Each name is folded and followed by '\\', so {A, Bc} gives folded "A\\Bc\\". The trailing
// separator keeps "A\\B" from matching the start of "A\\Bc".
std::u16string FoldedKey(const KeyPath& path)
{
    std::u16string key;
    for (const auto& name : path) {
        key += FoldCase(name);
        key += u'\\';
    }
    return key;
}

std::uint64_t Hash(std::u16string_view folded)
{
    // Only a hash; callers compare the folded text, or fall back to a search, when two paths share
    // it.
    return std::hash<std::u16string_view>{}(folded);
}

// The name of `path` that ends its part folded as `folded`; nullopt when no
// part of it is.
std::optional<std::u16string> SpellingIn(const KeyPath& path, std::u16string_view folded)
{
    // Grows the folded prefix name by name. The name whose prefix reaches exactly the length of
    // folded is returned as the path spells it, if the texts match: {Software, Wine, X} with
    // folded "software\\wine\\" gives "Wine".
    std::u16string part;
    for (const auto& name : path) {
        part += FoldCase(name);
        part += u'\\';
        if (part.size() == folded.size())
            return part == folded ? std::optional<std::u16string>(name) : std::nullopt;
        if (part.size() > folded.size())
            return std::nullopt;
    }
    return std::nullopt;
}

bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix)
{
    // The prefix is compared through NamesEqual, which sets the case rule.
    return text.size() >= prefix.size() && NamesEqual(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool IsStringType(DWORD type)
{
    return type == TYPE_SZ || type == TYPE_EXPAND_SZ || type == TYPE_MULTI_SZ;
}

std::vector<BYTE> ToBytes(std::u16string_view units)
{
    std::vector<BYTE> data;
    // Little-endian: u'A' becomes the bytes 0x41, 0x00.
    data.reserve(units.size() * 2);
    for (char16_t c : units) {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
    }
    return data;
}

std::u16string ToUnits(const std::vector<BYTE>& data)
{
    std::u16string units;
    units.reserve(data.size() / 2);
    // An odd last byte is dropped: 5 bytes give 2 units.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return units;
}

KeyPath SplitPath(std::u16string_view path)
{
    KeyPath names;
    std::size_t start = 0;
    // Empty names are skipped, so "\\A\\\\B\\" gives {A, B} and an empty path gives {}.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string_view RegistryFile::Raw(const Line& line) const
{
    // For an edited line, offset indexes m_edited rather than m_text.
    if (line.edited)
        return m_edited[line.offset].raw;
    return std::string_view(m_text).substr(line.offset, line.length);
}

KeyPath RegistryFile::PathOf(const Section& section) const
{
    const Line& line = m_lines[section.header];
    if (line.edited)
        return m_edited[line.offset].path;
    std::string_view content = Content(Raw(line));
    std::size_t start = content.find_first_not_of(" \t\r");
    // start is the '[' of the header; reading begins after it and stops at ']'.
    std::size_t end = start + 1;
    std::u16string path;
    UnescapeText(content, end, ']', path);
    return SplitPath(path);
}

RegistryFile::ValueLine RegistryFile::ValueOf(std::size_t index) const
{
    const Line& line = m_lines[index];
    // Unedited lines are parsed again on every call; Find keeps the result in m_values.
    if (line.edited)
        return m_edited[line.offset].value;
    ValueLine value;
    std::size_t pos = 0;
    ReadValueLine(Raw(line), pos, value);
    return value;
}

std::u16string RegistryFile::NameOf(std::size_t index) const
{
    const Line& line = m_lines[index];
    if (line.edited)
        return m_edited[line.offset].value.name;
    std::string_view content = Content(Raw(line));
    std::size_t pos = content.find_first_not_of(" \t\r");
    std::u16string name;
    // A line not starting with a quote gives the empty name.
    if (content[pos] == '"')
        UnescapeText(content, ++pos, '"', name);
    return name;
}

void RegistryFile::Reindex()
{
    // Cached values are keyed by line index, which changes here, so the cache is cleared first.
    m_values.Clear();
    m_sections.clear();
    m_sectionsByKey.clear();
    m_firstByKey.clear();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Kind::Section) {
            if (!m_sections.empty())
                m_sections.back().end = static_cast<std::uint32_t>(i);
            // A section runs from its header to the next header; the last one runs to the end of
            // the lines.
            m_sections.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(m_lines.size()), false});
        } else if (line.kind == Line::Kind::LinkFlag && !m_sections.empty()) {
            // A link flag marks the section above it; one before any section is ignored.
            m_sections.back().link = true;
        }
    }
    // A path that the section before starts with too is left to that one:
    // a file written in order names each parent key once.
    std::vector<std::uint64_t> before;
    std::vector<std::uint64_t> current;
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        auto section = static_cast<std::uint32_t>(s);
        std::u16string folded;
        current.clear();
        for (const auto& name : PathOf(m_sections[s])) {
            folded += FoldCase(name);
            folded += u'\\';
            std::uint64_t hash = Hash(folded);
            // Worked: sections "A\\B" then "A\\C". The second section's "A\\" hash equals
            // before[0], so only "A\\C\\" is added for it, and "A\\" keeps pointing at the first
            // section.
            if (current.size() >= before.size() || before[current.size()] != hash)
                m_firstByKey.push_back({hash, section});
            current.push_back(hash);
        }
        m_sectionsByKey.push_back({Hash(folded), section});
        // The current path's hashes become the comparison for the next section.
        std::swap(before, current);
    }
    std::sort(m_sectionsByKey.begin(), m_sectionsByKey.end());
    std::sort(m_firstByKey.begin(), m_firstByKey.end());
    // One entry per hash remains. Distinct paths with equal hashes collapse here, which Spelling
    // handles with its full search.
    auto last = std::unique(m_firstByKey.begin(), m_firstByKey.end(),
                            [](const KeyEntry& a, const KeyEntry& b) { return a.hash == b.hash; });
    m_firstByKey.erase(last, m_firstByKey.end());
}

std::vector<std::size_t> RegistryFile::SectionsOf(const KeyPath& key) const
{
    std::u16string folded = FoldedKey(key);
    std::uint64_t hash = Hash(folded);
    std::vector<std::size_t> sections;
    auto it = std::lower_bound(m_sectionsByKey.begin(), m_sectionsByKey.end(), KeyEntry{hash, 0});
    // Every section whose hash matches is checked against the folded text, so a key written in
    // several sections yields all of them.
    for (; it != m_sectionsByKey.end() && it->hash == hash; ++it)
        if (FoldedKey(PathOf(m_sections[it->section])) == folded)
            sections.push_back(it->section);
    return sections;
}

std::vector<std::size_t> RegistryFile::ValuesNamed(const std::vector<std::size_t>& sections,
                                                   std::u16string_view name) const
{
    std::vector<std::size_t> lines;
    // Sections are scanned in the order given, then lines within each section, so the last match
    // in the result is the one written last.
    for (std::size_t s : sections)
        for (std::size_t i = m_sections[s].header + 1; i < m_sections[s].end; ++i)
            if (m_lines[i].kind == Line::Kind::Value && NamesEqual(NameOf(i), name))
                lines.push_back(i);
    return lines;
}

// The last name of the key as the first section at or below it spells it;
// nullopt when no section is.
std::optional<std::u16string> RegistryFile::Spelling(const KeyPath& key) const
{
    std::u16string folded = FoldedKey(key);
    std::uint64_t hash = Hash(folded);
    auto it = std::lower_bound(m_firstByKey.begin(), m_firstByKey.end(), KeyEntry{hash, 0});
    if (it == m_firstByKey.end() || it->hash != hash)
        return std::nullopt;
    // The indexed section may hold another path with the same hash; the text check below then
    // fails.
    if (auto name = SpellingIn(PathOf(m_sections[it->section]), folded))
        return name;
    // Another path has the same hash: look for this one in every section.
    for (const Section& section : m_sections)
        if (auto name = SpellingIn(PathOf(section), folded))
            return name;
    return std::nullopt;
}

bool RegistryFile::Exists(const KeyPath& key) const
{
    // The empty path, the root, always exists.
    return key.empty() || Spelling(key).has_value();
}

const Value* RegistryFile::Find(const KeyPath& key, std::u16string_view name) const
{
    std::vector<std::size_t> lines = ValuesNamed(SectionsOf(key), name);
    if (lines.empty())
        return nullptr;
    // When a name repeats, the last line wins. try_emplace keeps the first value cached for a
    // line, and the returned pointer stays valid until the cache is cleared.
    return m_values.Keep(static_cast<std::uint32_t>(lines.back()), ValueOf(lines.back()).value);
}

RegistryFile::ValueCache& RegistryFile::ValueCache::operator=(const ValueCache&)
{
    // Copying clears instead of copying: the cache then fills again from the copied lines.
    Clear();
    return *this;
}

const Value* RegistryFile::ValueCache::Keep(std::uint32_t line, Value value)
{
    // Find is const yet fills the cache, so concurrent readers need the lock.
    std::lock_guard lock(m_mutex);
    return &m_values.try_emplace(line, std::move(value)).first->second;
}

void RegistryFile::ValueCache::Clear()
{
    std::lock_guard lock(m_mutex);
    m_values.clear();
}

bool RegistryFile::IsLink(const KeyPath& key) const
{
    auto sections = SectionsOf(key);
    // A key is a link when any of its sections carries the flag.
    return std::any_of(sections.begin(), sections.end(), [&](std::size_t s) { return m_sections[s].link; });
}

// The key that a link key points at, as a path below this hive's root;
// nullopt when the link has no target in this hive.
std::optional<KeyPath> RegistryFile::LinkTarget(const KeyPath& key) const
{
    const Value* value = Find(key, LINK_VALUE_NAME);
    if (!value || value->type != TYPE_LINK)
        return std::nullopt;
    std::u16string target = ToUnits(value->data);
    while (!target.empty() && target.back() == 0)
        target.pop_back();
    // The target must begin with m_root, compared by NamesEqual, and then end or go on with '\\'.
    // m_root followed by "\\Software" gives {Software}; m_root alone gives the root; m_root
    // followed by "x\\..." is refused.
    if (!StartsWithFolded(target, m_root) || (target.size() > m_root.size() && target[m_root.size()] != u'\\'))
        return std::nullopt;
    return SplitPath(std::u16string_view(target).substr(m_root.size()));
}

std::optional<KeyPath> RegistryFile::Walk(KeyPath current, const KeyPath& relative, bool create, int depth) const
{
    // depth counts nested links, so a cycle ends after 16 levels with nullopt.
    if (depth > MAX_LINK_DEPTH)
        return std::nullopt;
    for (const auto& name : relative) {
        current.push_back(name);
        auto spelling = Spelling(current);
        if (!spelling) {
            if (!create)
                return std::nullopt;
            // When creating, a missing name is kept as the caller spelt it and the walk goes on.
            continue;
        }
        // The file's own spelling replaces the caller's, so results name keys as the file writes
        // them.
        current.back() = std::move(*spelling);
        if (IsLink(current)) {
            auto target = LinkTarget(current);
            if (!target)
                return std::nullopt;
            // The target is resolved from the root, and the names still left continue below it.
            auto followed = Walk({}, *target, create, depth + 1);
            if (!followed)
                return std::nullopt;
            current = std::move(*followed);
        }
    }
    return current;
}

std::optional<KeyPath> RegistryFile::Resolve(const KeyPath& from, const KeyPath& relative) const
{
    return Walk(from, relative, false, 0);
}

std::optional<KeyPath> RegistryFile::ResolveForCreate(const KeyPath& relative) const
{
    return Walk({}, relative, true, 0);
}

}  // namespace win::registry::detail
