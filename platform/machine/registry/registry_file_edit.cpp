// Changing a registry file: setting and deleting values, adding sections.
#include "platform/machine/registry/registry_file.h"

#include "platform/machine/registry/registry_file_syntax.h"
#include "platform/machine/registry/registry_text.h"

namespace win::registry::detail {

namespace {

std::string_view LineEnd(std::string_view raw)
{
    if (raw.ends_with("\r\n"))
        return "\r\n";
    return raw.ends_with('\n') ? "\n" : "";
}

}  // namespace

void RegistryFile::EnsureFinalNewline()
{
    if (!lines_.empty() && !lines_.back().raw.ends_with('\n'))
        lines_.back().raw += '\n';
}

std::size_t RegistryFile::AddSection(const KeyPath& key, std::time_t now)
{
    if (lines_.empty()) {
        std::u16string base = root_.starts_with(kRegistryPrefix) ? root_.substr(kRegistryPrefix.size()) : root_;
        lines_.push_back(Line::Of(Line::Kind::Other, std::string(kSignature) + '\n'));
        lines_.push_back(Line::Of(Line::Kind::Other, std::string(kRootComment) + EscapeText(base, "") + '\n'));
    }
    EnsureFinalNewline();
    lines_.push_back(Line::Of(Line::Kind::Other, "\n"));
    Line section = Line::Of(Line::Kind::Section, FormatSectionHeader(key, now));
    section.path = key;
    lines_.push_back(std::move(section));
    lines_.push_back(Line::Of(Line::Kind::Other, FormatTimeLine(now)));
    Reindex();
    return sections_.size() - 1;
}

LONG RegistryFile::Set(const KeyPath& key, std::u16string_view name, const Value& value, bool createKey,
                       std::time_t now)
{
    std::optional<std::size_t> existing;
    const auto* sections = SectionsOf(key);
    if (sections)
        for (std::size_t s : *sections)
            for (std::size_t i = sections_[s].header + 1; i < sections_[s].end; ++i)
                if (lines_[i].kind == Line::Kind::Value && NamesEqual(lines_[i].name, name))
                    existing = i;
    if (existing) {
        Line& line = lines_[*existing];
        if (line.value.type == value.type && line.value.data == value.data)
            return ERROR_SUCCESS;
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
        if (!createKey && !Exists(key))
            return ERROR_FILE_NOT_FOUND;
        s = AddSection(key, now);
    }
    const Section& section = sections_[s];
    std::size_t at = section.header + 1;
    while (at < section.end && Content(lines_[at].raw).starts_with('#'))
        ++at;
    for (std::size_t i = at; i < section.end; ++i)
        if (lines_[i].kind == Line::Kind::Value)
            at = i + 1;
    if (at == lines_.size())
        EnsureFinalNewline();

    Line line = Line::Of(Line::Kind::Value, name.empty() ? "@=" : '"' + EscapeText(name, "\"") + "\"=");
    line.name = name;
    line.nameLength = line.raw.size();
    line.raw += FormatData(value, line.nameLength) + '\n';
    line.value = value;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    Reindex();
    return ERROR_SUCCESS;
}

LONG RegistryFile::Delete(const KeyPath& key, std::u16string_view name)
{
    std::vector<std::size_t> doomed;
    if (const auto* sections = SectionsOf(key))
        for (std::size_t s : *sections)
            for (std::size_t i = sections_[s].header + 1; i < sections_[s].end; ++i)
                if (lines_[i].kind == Line::Kind::Value && NamesEqual(lines_[i].name, name))
                    doomed.push_back(i);
    if (doomed.empty())
        return ERROR_FILE_NOT_FOUND;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
    Reindex();
    return ERROR_SUCCESS;
}

}  // namespace win::registry::detail
