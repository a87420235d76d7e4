#include "platform/machine/registry/registry_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/machine/registry/registry_text.h"

namespace win::registry::detail {

namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";
constexpr std::string_view kRootComment = ";; All keys relative to ";
constexpr std::u16string_view kRegistryPrefix = u"\\Registry";
constexpr std::u16string_view kLinkValueName = u"SymbolicLinkValue";
// Links followed one inside another before a path is given up as a loop.
constexpr int kMaxLinkDepth = 16;
// Seconds between 1601-01-01 (FILETIME) and 1970-01-01 (time_t).
constexpr unsigned long long kEpochDifference = 11644473600ULL;

// The line without its line end ("\n" or "\r\n").
std::string_view Content(std::string_view raw)
{
    if (!raw.empty() && raw.back() == '\n')
        raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    return raw;
}

std::string_view LineEnd(std::string_view raw)
{
    if (raw.ends_with("\r\n"))
        return "\r\n";
    return raw.ends_with('\n') ? "\n" : "";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::size_t SkipBlanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    return pos;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number at pos (at most maxDigits digits).
bool ReadHexNumber(std::string_view text, std::size_t& pos, int maxDigits, DWORD& out)
{
    out = 0;
    int digits = 0;
    while (digits < maxDigits && pos < text.size() && HexDigit(text[pos]) >= 0) {
        out = out * 16 + HexDigit(text[pos++]);
        ++digits;
    }
    return digits > 0;
}

// Reads "N):" of "hex(N):" or "str(N):".
bool ReadTypeNumber(std::string_view text, std::size_t& pos, DWORD& type)
{
    if (!ReadHexNumber(text, pos, 8, type) || text.substr(pos, 2) != "):")
        return false;
    pos += 2;
    return true;
}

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

bool IsStringType(DWORD type)
{
    return type == kTypeSz || type == kTypeExpandSz || type == kTypeMultiSz;
}

std::vector<BYTE> ToBytes(std::u16string_view units)
{
    std::vector<BYTE> data;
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
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return units;
}

KeyPath SplitPath(std::u16string_view path)
{
    KeyPath names;
    std::size_t start = 0;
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

std::string FormatData(const Value& value, std::size_t column)
{
    char buffer[32];
    const auto& data = value.data;
    if (IsStringType(value.type) && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 &&
        data[data.size() - 2] == 0) {
        std::string out;
        if (value.type != kTypeSz) {
            std::snprintf(buffer, sizeof buffer, "str(%x):", static_cast<unsigned>(value.type));
            out = buffer;
        }
        return out + '"' + EscapeText(ToUnits(data), "\"") + '"';
    }
    if (value.type == kTypeDword && data.size() == 4) {
        unsigned dword = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<unsigned>(data[3]) << 24);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", dword);
        return buffer;
    }
    std::string out;
    if (value.type == kTypeBinary) {
        out = "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(value.type));
        out = buffer;
    }
    std::size_t count = column + out.size();
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", data[i]);
        out += buffer;
        count += 2;
        if (i + 1 < data.size()) {
            out += ',';
            if (++count > 76) {
                out += "\\\n  ";
                count = 2;
            }
        }
    }
    return out;
}

bool RegistryFile::ParseHex(std::string_view text, std::vector<BYTE>& data, bool& continues, bool continued)
{
    // Wine puts a comma before every line break and a byte after every comma;
    // a list that ends on a comma was cut short.
    continues = false;
    bool afterComma = continued;
    std::size_t pos = 0;
    for (;;) {
        pos = SkipBlanks(text, pos);
        if (pos == text.size())
            return !afterComma;
        if (text[pos] == '\\') {
            continues = true;
            return SkipBlanks(text, pos + 1) == text.size();
        }
        DWORD byte;
        if (!ReadHexNumber(text, pos, 2, byte))
            return false;
        data.push_back(static_cast<BYTE>(byte));
        pos = SkipBlanks(text, pos);
        afterComma = pos < text.size() && text[pos] == ',';
        if (afterComma)
            ++pos;
        else if (pos < text.size() && text[pos] != '\\')
            return false;
    }
}

bool RegistryFile::ParseValueLine(std::string_view text, Line& line, bool& continues)
{
    continues = false;
    std::size_t pos = 1;
    if (text[0] == '"' && !UnescapeText(text, pos, '"', line.name))
        return false;
    pos = SkipBlanks(text, pos);
    if (pos == text.size() || text[pos] != '=')
        return false;
    line.nameLength = ++pos;
    pos = SkipBlanks(text, pos);
    std::string_view rest = text.substr(pos);
    Value& value = line.value;
    if (rest.starts_with("hex:") || rest.starts_with("hex(")) {
        value.type = kTypeBinary;
        pos += 4;
        if (rest[3] == '(' && !ReadTypeNumber(text, pos, value.type))
            return false;
        return ParseHex(text.substr(pos), value.data, continues, false);
    }
    if (rest.starts_with("dword:")) {
        pos += 6;
        DWORD dword;
        if (!ReadHexNumber(text, pos, 8, dword))
            return false;
        value.type = kTypeDword;
        value.data = {static_cast<BYTE>(dword), static_cast<BYTE>(dword >> 8), static_cast<BYTE>(dword >> 16),
                      static_cast<BYTE>(dword >> 24)};
        return true;
    }
    value.type = kTypeSz;
    if (rest.starts_with("str:")) {
        pos += 4;
    } else if (rest.starts_with("str(")) {
        pos += 4;
        if (!ReadTypeNumber(text, pos, value.type))
            return false;
    }
    if (pos == text.size() || text[pos] != '"')
        return false;
    ++pos;
    std::u16string units;
    if (!UnescapeText(text, pos, '"', units))
        return false;
    units += u'\0';
    value.data = ToBytes(units);
    return true;
}

std::optional<RegistryFile> RegistryFile::Parse(std::string_view text, std::u16string_view root)
{
    RegistryFile file;
    file.root_ = root;
    bool inSection = false;
    std::size_t pos = 0;
    auto nextLine = [&] {
        std::size_t newline = text.find('\n', pos);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view raw = text.substr(pos, end - pos);
        pos = end;
        return raw;
    };
    while (pos < text.size()) {
        Line line;
        line.raw = nextLine();
        std::string_view content = Content(line.raw);
        if (file.lines_.empty()) {
            if (content != kSignature)
                return std::nullopt;
            file.lines_.push_back(std::move(line));
            continue;
        }
        std::size_t start = SkipBlanks(content, 0);
        std::string_view body = content.substr(start);
        if (body.starts_with('[')) {
            std::size_t end = 1;
            std::u16string path;
            if (!UnescapeText(body, end, ']', path))
                return std::nullopt;
            if (!line.raw.ends_with('\n'))
                return std::nullopt;
            line.kind = Line::Kind::Section;
            line.path = SplitPath(path);
            inSection = true;
        } else if (body.starts_with('"') || body.starts_with('@')) {
            bool continues;
            if (!inSection || !ParseValueLine(body, line, continues))
                return std::nullopt;
            line.kind = Line::Kind::Value;
            line.nameLength += start;
            while (continues) {
                if (pos == text.size())
                    return std::nullopt;
                std::string_view more = nextLine();
                line.raw += more;
                if (!ParseHex(Content(more), line.value.data, continues, true))
                    return std::nullopt;
            }
            if (!line.raw.ends_with('\n'))
                return std::nullopt;  // the file ends inside the value: cut short
        } else if (inSection && body.substr(0, body.find_last_not_of(" \t") + 1) == "#link") {
            line.kind = Line::Kind::LinkFlag;
        } else if (!inSection && body.starts_with(kRootComment)) {
            std::size_t at = kRootComment.size();
            std::u16string base;
            if (UnescapeText(body, at, 0, base))
                file.root_ = std::u16string(kRegistryPrefix) + base;
        }
        file.lines_.push_back(std::move(line));
    }
    file.Reindex();
    return file;
}

std::string RegistryFile::Text() const
{
    std::size_t size = 0;
    for (const auto& line : lines_)
        size += line.raw.size();
    std::string text;
    text.reserve(size);
    for (const auto& line : lines_)
        text += line.raw;
    return text;
}

void RegistryFile::Reindex()
{
    sections_.clear();
    sectionsByKey_.clear();
    spelling_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Line::Kind::Section) {
            if (!sections_.empty())
                sections_.back().end = i;
            sections_.push_back({i, lines_.size(), line.path, false});
        } else if (line.kind == Line::Kind::LinkFlag && !sections_.empty()) {
            sections_.back().link = true;
        }
    }
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const KeyPath& path = sections_[s].path;
        std::u16string folded;
        for (const auto& name : path) {
            folded += FoldCase(name);
            folded += u'\\';
            spelling_.try_emplace(folded, name);
        }
        sectionsByKey_[folded].push_back(s);
    }
}

const std::vector<std::size_t>* RegistryFile::SectionsOf(const KeyPath& key) const
{
    auto it = sectionsByKey_.find(FoldedKey(key));
    return it == sectionsByKey_.end() ? nullptr : &it->second;
}

bool RegistryFile::Exists(const KeyPath& key) const
{
    return key.empty() || spelling_.count(FoldedKey(key)) != 0;
}

const Value* RegistryFile::Find(const KeyPath& key, std::u16string_view name) const
{
    const Value* found = nullptr;
    if (const auto* sections = SectionsOf(key))
        for (std::size_t s : *sections)
            for (std::size_t i = sections_[s].header + 1; i < sections_[s].end; ++i)
                if (lines_[i].kind == Line::Kind::Value && NamesEqual(lines_[i].name, name))
                    found = &lines_[i].value;
    return found;
}

bool RegistryFile::IsLink(const KeyPath& key) const
{
    const auto* sections = SectionsOf(key);
    return sections && std::any_of(sections->begin(), sections->end(), [&](std::size_t s) { return sections_[s].link; });
}

// The key that a link key points at, as a path below this hive's root;
// nullopt when the link has no target in this hive.
std::optional<KeyPath> RegistryFile::LinkTarget(const KeyPath& key) const
{
    const Value* value = Find(key, kLinkValueName);
    if (!value || value->type != kTypeLink)
        return std::nullopt;
    std::u16string target = ToUnits(value->data);
    while (!target.empty() && target.back() == 0)
        target.pop_back();
    if (!StartsWithFolded(target, root_) || (target.size() > root_.size() && target[root_.size()] != u'\\'))
        return std::nullopt;
    return SplitPath(std::u16string_view(target).substr(root_.size()));
}

std::optional<KeyPath> RegistryFile::Walk(KeyPath current, const KeyPath& relative, bool create, int depth) const
{
    if (depth > kMaxLinkDepth)
        return std::nullopt;
    for (const auto& name : relative) {
        current.push_back(name);
        auto it = spelling_.find(FoldedKey(current));
        if (it == spelling_.end()) {
            if (!create)
                return std::nullopt;
            continue;
        }
        current.back() = it->second;
        if (IsLink(current)) {
            auto target = LinkTarget(current);
            if (!target)
                return std::nullopt;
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
    std::string header = "[";
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i)
            header += "\\\\";
        header += EscapeText(key[i], "[]");
    }
    unsigned long long seconds = now < 0 ? 0 : static_cast<unsigned long long>(now);
    unsigned long long filetime = (seconds + kEpochDifference) * 10000000ULL;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "] %llu\n", seconds);
    header += stamp;
    std::snprintf(stamp, sizeof stamp, "#time=%x%08x\n", static_cast<unsigned>(filetime >> 32),
                  static_cast<unsigned>(filetime));
    lines_.push_back(Line::Of(Line::Kind::Other, "\n"));
    Line section = Line::Of(Line::Kind::Section, header);
    section.path = key;
    lines_.push_back(std::move(section));
    lines_.push_back(Line::Of(Line::Kind::Other, stamp));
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
