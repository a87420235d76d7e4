// Changing a registry file: setting and deleting values, adding sections.
#include "tests/fuzz/reference/reference_registry_file.h"

#include "platform/machine/registry/registry_file_syntax.h"
#include "platform/machine/registry/registry_text.h"

namespace win::registry::reference {

using namespace detail;

namespace {

// Gives the line end a raw line carries, so a rewritten value keeps it: "x=1\r\n" gives "\r\n",
// and a last line with no break gives "".
std::string_view LineEnd(std::string_view raw)
{
    if (raw.ends_with("\r\n"))
        return "\r\n";
    return raw.ends_with('\n') ? "\n" : "";
}

}  // namespace

// Without this, a line pushed or inserted after the last one would join it, because raw holds each
// line's own break.
void RegistryFile::EnsureFinalNewline()
{
    if (!m_lines.empty() && !m_lines.back().raw.ends_with('\n'))
        m_lines.back().raw += '\n';
}

// Appends a section for `key` at the end of the file (blank line, header, time line) and returns
// the last index of m_sections after Reindex as that section.
std::size_t RegistryFile::AddSection(const KeyPath& key, std::time_t now)
{
    // An empty hive first gets the signature and a root comment; the comment spells m_root without
    // REGISTRY_PREFIX, since Parse adds the prefix back when it reads it.
    if (m_lines.empty()) {
        std::u16string base = m_root.starts_with(REGISTRY_PREFIX) ? m_root.substr(REGISTRY_PREFIX.size()) : m_root;
        m_lines.push_back(Line::Of(Line::Kind::Other, std::string(SIGNATURE) + '\n'));
        m_lines.push_back(Line::Of(Line::Kind::Other, std::string(ROOT_COMMENT) + EscapeText(base, "") + '\n'));
    }
    EnsureFinalNewline();
    m_lines.push_back(Line::Of(Line::Kind::Other, "\n"));
    Line section = Line::Of(Line::Kind::Section, FormatSectionHeader(key, now));
    section.path = key;
    m_lines.push_back(std::move(section));
    m_lines.push_back(Line::Of(Line::Kind::Other, FormatTimeLine(now)));
    Reindex();
    return m_sections.size() - 1;
}

// Every section recorded for the key is scanned and a later match overwrites `existing`, so the
// last value line of that name is the one changed, as Find returns the last one written.
LONG RegistryFile::Set(const KeyPath& key, std::u16string_view name, const Value& value, bool createKey,
                       std::time_t now)
{
    std::optional<std::size_t> existing;
    const auto* sections = SectionsOf(key);
    if (sections)
        for (std::size_t s : *sections)
            for (std::size_t i = m_sections[s].header + 1; i < m_sections[s].end; ++i)
                if (m_lines[i].kind == Line::Kind::Value && NamesEqual(m_lines[i].name, name))
                    existing = i;
    if (existing) {
        Line& line = m_lines[*existing];
        // An equal value leaves raw untouched, so the text stays byte for byte.
        if (line.value.type == value.type && line.value.data == value.data)
            return ERROR_SUCCESS;
        // Keeps the bytes up to '=' (name spelling and spacing) and the old line end; any hex
        // continuation lines are replaced by whatever FormatData writes from the column
        // nameLength.
        std::string end(LineEnd(line.raw));
        line.raw.resize(line.nameLength);
        line.raw += FormatData(value, line.nameLength) + end;
        line.value = value;
        return ERROR_SUCCESS;
    }

    std::size_t s;
    if (sections) {
        s = sections->back();
    } else {
        // A key with no section of its own but existing as a parent still gets a section here,
        // even without createKey.
        if (!createKey && !Exists(key))
            return ERROR_FILE_NOT_FOUND;
        s = AddSection(key, now);
    }
    const Section& section = m_sections[s];
    // Steps past comment lines right after the header, such as the time line, then past the last
    // Value line, so a new value follows the key's last value or, when it has none, those
    // comments.
    std::size_t at = section.header + 1;
    while (at < section.end && Content(m_lines[at].raw).starts_with('#'))
        ++at;
    for (std::size_t i = at; i < section.end; ++i)
        if (m_lines[i].kind == Line::Kind::Value)
            at = i + 1;
    // Inserting at the very end needs the current last line to end in '\n' first.
    if (at == m_lines.size())
        EnsureFinalNewline();

    // The default value is written as "@=", any other name quoted with its '"' escaped; nameLength
    // then counts the bytes up to and including '='.
    Line line = Line::Of(Line::Kind::Value, name.empty() ? "@=" : '"' + EscapeText(name, "\"") + "\"=");
    line.name = name;
    line.nameLength = line.raw.size();
    line.raw += FormatData(value, line.nameLength) + '\n';
    line.value = value;
    // The insertion shifts every later index, so Reindex rebuilds the sections.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    Reindex();
    return ERROR_SUCCESS;
}

// Removes every line of that name in all the key's sections, from the back so the indices still to
// erase stay valid: doomed {4, 9} erases 9, then 4.
LONG RegistryFile::Delete(const KeyPath& key, std::u16string_view name)
{
    std::vector<std::size_t> doomed;
    if (const auto* sections = SectionsOf(key))
        for (std::size_t s : *sections)
            for (std::size_t i = m_sections[s].header + 1; i < m_sections[s].end; ++i)
                if (m_lines[i].kind == Line::Kind::Value && NamesEqual(m_lines[i].name, name))
                    doomed.push_back(i);
    if (doomed.empty())
        return ERROR_FILE_NOT_FOUND;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*it));
    Reindex();
    return ERROR_SUCCESS;
}

}  // namespace win::registry::reference
