// Finding keys and values in a registry file: the index of its sections
// and the walk through link keys.
#include "tests/fuzz/reference/reference_registry_file.h"

#include <algorithm>

#include "platform/machine/registry/registry_text.h"

namespace win::registry::reference {

using namespace detail;

namespace {

// Name of the value that holds a link key's target.
constexpr std::u16string_view LINK_VALUE_NAME = u"SymbolicLinkValue";
// Links followed one inside another before a path is given up as a loop.
constexpr int MAX_LINK_DEPTH = 16;

// Folds each name and ends it with a backslash, the same form Reindex builds its keys in; an empty
// path gives an empty string.
std::u16string FoldedKey(const KeyPath& path)
{
    std::u16string key;
    for (const auto& name : path) {
        key += FoldCase(name);
        key += u'\\';
    }
    return key;
}

bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && NamesEqual(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// Rebuilds the section index from m_lines; it must run after the lines change, since every lookup
// below reads only these maps.
void RegistryFile::Reindex()
{
    m_sections.clear();
    m_sectionsByKey.clear();
    m_spelling.clear();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Kind::Section) {
            // A section runs from its header up to the next header, and the last one runs to the
            // end of the file.
            if (!m_sections.empty())
                m_sections.back().end = i;
            m_sections.push_back({i, m_lines.size(), line.path, false});
        } else if (line.kind == Line::Kind::LinkFlag && !m_sections.empty()) {
            m_sections.back().link = true;
        }
    }
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const KeyPath& path = m_sections[s].path;
        std::u16string folded;
        for (const auto& name : path) {
            folded += FoldCase(name);
            folded += u'\\';
            // Every ancestor prefix gets a spelling, so a key with no section of its own still
            // exists when a descendant has one; try_emplace keeps the spelling seen first.
            m_spelling.try_emplace(folded, name);
        }
        // A key written in several sections keeps all their indices, in file order.
        m_sectionsByKey[folded].push_back(s);
    }
}

const std::vector<std::size_t>* RegistryFile::SectionsOf(const KeyPath& key) const
{
    auto it = m_sectionsByKey.find(FoldedKey(key));
    return it == m_sectionsByKey.end() ? nullptr : &it->second;
}

bool RegistryFile::Exists(const KeyPath& key) const
{
    // An empty path is the hive root, which always exists.
    return key.empty() || m_spelling.count(FoldedKey(key)) != 0;
}

const Value* RegistryFile::Find(const KeyPath& key, std::u16string_view name) const
{
    const Value* found = nullptr;
    // Every value line of every section of the key is scanned and a later match replaces an
    // earlier one, so the last one in the file wins.
    if (const auto* sections = SectionsOf(key))
        for (std::size_t s : *sections)
            for (std::size_t i = m_sections[s].header + 1; i < m_sections[s].end; ++i)
                if (m_lines[i].kind == Line::Kind::Value && NamesEqual(m_lines[i].name, name))
                    found = &m_lines[i].value;
    return found;
}

bool RegistryFile::IsLink(const KeyPath& key) const
{
    const auto* sections = SectionsOf(key);
    // A key is a link if any of its sections carries the link flag.
    return sections &&
           std::any_of(sections->begin(), sections->end(), [&](std::size_t s) { return m_sections[s].link; });
}

// The key that a link key points at, as a path below this hive's root;
// nullopt when the link has no target in this hive.
std::optional<KeyPath> RegistryFile::LinkTarget(const KeyPath& key) const
{
    const Value* value = Find(key, LINK_VALUE_NAME);
    if (!value || value->type != TYPE_LINK)
        return std::nullopt;
    std::u16string target = ToUnits(value->data);
    // Trailing NUL units are dropped before the comparison.
    while (!target.empty() && target.back() == 0)
        target.pop_back();
    // The target must begin with this hive's root, compared without case, and either end there or
    // go on with a backslash, so a root R rejects the target RX.
    if (!StartsWithFolded(target, m_root) || (target.size() > m_root.size() && target[m_root.size()] != u'\\'))
        return std::nullopt;
    // What follows the root becomes the key path.
    return SplitPath(std::u16string_view(target).substr(m_root.size()));
}

std::optional<KeyPath> RegistryFile::Walk(KeyPath current, const KeyPath& relative, bool create, int depth) const
{
    // Each followed link adds one to depth, so a chain of more than 16 nested links, or a loop,
    // yields nullopt.
    if (depth > MAX_LINK_DEPTH)
        return std::nullopt;
    for (const auto& name : relative) {
        current.push_back(name);
        auto it = m_spelling.find(FoldedKey(current));
        if (it == m_spelling.end()) {
            if (!create)
                return std::nullopt;
            // In create mode a missing name is kept as given; its descendants cannot be found
            // either, so the rest keep their given spelling too.
            continue;
        }
        // A found name takes the spelling stored for it.
        current.back() = it->second;
        if (IsLink(current)) {
            auto target = LinkTarget(current);
            if (!target)
                return std::nullopt;
            // The target is walked from the root, so links inside it are followed too, and the
            // remaining names continue below the resolved target.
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
    // Paths for creation always start from the hive root.
    return Walk({}, relative, true, 0);
}

}  // namespace win::registry::reference
