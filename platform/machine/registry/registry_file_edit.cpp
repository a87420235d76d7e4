// Changing a registry file: setting and deleting values, adding sections.
#include "platform/machine/registry/registry_file.h"

#include "platform/machine/registry/registry_file_syntax.h"
#include "platform/machine/registry/registry_text.h"

namespace win::registry::detail {

namespace {

// Gives the line end of a raw line, so a rewritten value line keeps the file's own "\r\n" or "\n";
// a last line that had none yields "" and stays without one.
std::string_view LineEnd(std::string_view raw)
{
    if (raw.ends_with("\r\n"))
        return "\r\n";
    return raw.ends_with('\n') ? "\n" : "";
}

}  // namespace

// A line still pointing into m_text gets a new slot at the end of m_edited and is pointed there. A
// line already edited reuses its slot, so setting one value again and again does not grow
// m_edited. The line's kind is kept.
void RegistryFile::Replace(std::size_t index, EditedLine edited)
{
    Line& line = m_lines[index];
    if (line.edited) {
        m_edited[line.offset] = std::move(edited);
        return;
    }
    m_edited.push_back(std::move(edited));
    line.offset = static_cast<std::uint32_t>(m_edited.size() - 1);
    line.length = 0;
    line.edited = true;
}

// m_edited only grows. Every index into m_lines at or after `index` moves up by one, so the
// callers here Reindex afterwards.
void RegistryFile::Insert(std::size_t index, Line::Kind kind, EditedLine edited)
{
    m_edited.push_back(std::move(edited));
    Line line{static_cast<std::uint32_t>(m_edited.size() - 1), 0, kind, true};
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), line);
}

// Whatever is appended after the last line would run on into it unless that line ends in '\n'. For
// example, a last line "x=1" becomes "x=1\n".
void RegistryFile::EnsureFinalNewline()
{
    if (m_lines.empty() || Raw(m_lines.size() - 1).ends_with('\n'))
        return;
    const Line& last = m_lines.back();
    // A line as read is copied out of m_text, because Replace points the line at m_edited from
    // then on.
    EditedLine edited = last.edited ? m_edited[last.offset] : EditedLine{std::string(Raw(last)), {}, {}};
    edited.raw += '\n';
    Replace(m_lines.size() - 1, std::move(edited));
}

std::size_t RegistryFile::AddSection(const KeyPath& key, std::time_t now)
{
    // An empty file first gets the signature line and the root comment, with "\Registry" cut off
    // the root: "\Registry\Machine" is written as "\Machine".
    if (m_lines.empty()) {
        std::u16string base = m_root.starts_with(REGISTRY_PREFIX) ? m_root.substr(REGISTRY_PREFIX.size()) : m_root;
        Insert(m_lines.size(), Line::Kind::Other, {std::string(SIGNATURE) + '\n', {}, {}});
        Insert(m_lines.size(), Line::Kind::Other, {std::string(ROOT_COMMENT) + EscapeText(base, "") + '\n', {}, {}});
    }
    EnsureFinalNewline();
    Insert(m_lines.size(), Line::Kind::Other, {"\n", {}, {}});
    Insert(m_lines.size(), Line::Kind::Section, {FormatSectionHeader(key, now), key, {}});
    Insert(m_lines.size(), Line::Kind::Other, {FormatTimeLine(now), {}, {}});
    // The new section is the last in the file, so after Reindex it is the last entry of
    // m_sections.
    Reindex();
    return m_sections.size() - 1;
}

LONG RegistryFile::Set(const KeyPath& key, std::u16string_view name, const Value& value, bool createKey,
                       std::time_t now)
{
    // Every section recorded for the key. The value Set changes is named.back(), the same one Find
    // reports.
    std::vector<std::size_t> sections = SectionsOf(key);
    std::vector<std::size_t> named = ValuesNamed(sections, name);
    if (!named.empty()) {
        std::size_t index = named.back();
        ValueLine line = ValueOf(index);
        // An equal value changes no line, so the text stays byte for byte.
        if (line.value.type == value.type && line.value.data == value.data)
            return ERROR_SUCCESS;
        std::string_view old = Raw(index);
        // The name keeps its bytes up to and including '=', with its quoting and escapes. Hex data
        // is wrapped from that width on.
        std::string raw(old.substr(0, line.nameLength));
        raw += FormatData(value, line.nameLength);
        raw += LineEnd(old);
        line.value = value;
        Replace(index, {std::move(raw), {}, std::move(line)});
        // The cache is keyed by line index and would still hand out the old value. The line count
        // is unchanged, so no Reindex is needed here.
        m_values.Clear();
        return ERROR_SUCCESS;
    }

    std::size_t s;
    if (!sections.empty()) {
        s = sections.back();
    } else {
        // A key that is recorded only as the parent of a section still gets a section of its own.
        // Only a key not recorded at all is refused.
        if (!createKey && !Exists(key))
            return ERROR_FILE_NOT_FOUND;
        s = AddSection(key, now);
    }
    const Section section = m_sections[s];
    std::size_t at = section.header + 1;
    // Skips the '#' lines right under the header, such as "#time=", so a first value goes after
    // them.
    while (at < section.end && Content(Raw(at)).starts_with('#'))
        ++at;
    // Then moves past the section's last Value line, so a new value follows the last one.
    for (std::size_t i = at; i < section.end; ++i)
        if (m_lines[i].kind == Line::Kind::Value)
            at = i + 1;
    if (at == m_lines.size())
        EnsureFinalNewline();

    ValueLine line{std::u16string(name), 0, value};
    // The default value is written "@=". Any other name is quoted with '"' escaped, so the name
    // u"a" gives "\"a\"=" and a nameLength of 4.
    std::string raw = name.empty() ? "@=" : '"' + EscapeText(name, "\"") + "\"=";
    line.nameLength = raw.size();
    raw += FormatData(value, line.nameLength) + '\n';
    Insert(at, Line::Kind::Value, {std::move(raw), {}, std::move(line)});
    Reindex();
    return ERROR_SUCCESS;
}

LONG RegistryFile::Delete(const KeyPath& key, std::u16string_view name)
{
    // Every line of that name goes, in every section of the key, not only the one Find reports.
    std::vector<std::size_t> doomed = ValuesNamed(SectionsOf(key), name);
    if (doomed.empty())
        return ERROR_FILE_NOT_FOUND;
    // Walks the list backwards, so with the list in file order each erase leaves the lines still
    // to go at their indexes.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*it));
    Reindex();
    return ERROR_SUCCESS;
}

}  // namespace win::registry::detail
