// Reading a registry file's text into its lines.
#include "tests/fuzz/reference/reference_registry_file.h"

#include "platform/machine/registry/registry_file_syntax.h"
#include "platform/machine/registry/registry_text.h"

namespace win::registry::reference {

using namespace detail;

namespace {

// '\r' counts as blank, so CRLF ends and trailing spaces are skipped alike.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    return pos;
}

// -1 marks a non-hex character, which ends ReadHexNumber's loop.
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
    // At most maxDigits are read and further digits stay at pos; eight digits fill a DWORD, so the
    // value cannot overflow.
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
    // For "7):" the type becomes 7 and pos moves past "):".
    if (!ReadHexNumber(text, pos, 8, type) || text.substr(pos, 2) != "):")
        return false;
    pos += 2;
    return true;
}

}  // namespace

// Reads bytes of two hex digits separated by commas; a backslash ends the line and sets
// `continues`. Trace: "00,01,\" gives 0 and 1 and continues; the next line "02", parsed with
// continued true, gives 2 and succeeds, while a line ending in "01," fails.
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

// The body starts with '"' or '@', so pos 1 skips the opening quote or the '@', which leaves the
// name empty for the default value.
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
    // "hex:" is TYPE_BINARY; "hex(N):" replaces the type with N, and rest[3] is the '(' that tells
    // the two apart.
    if (rest.starts_with("hex:") || rest.starts_with("hex(")) {
        value.type = TYPE_BINARY;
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
        value.type = TYPE_DWORD;
        // Stored low byte first: "dword:00000102" gives {02, 01, 00, 00}.
        value.data = {static_cast<BYTE>(dword), static_cast<BYTE>(dword >> 8), static_cast<BYTE>(dword >> 16),
                      static_cast<BYTE>(dword >> 24)};
        return true;
    }
    // A quoted string is TYPE_SZ unless "str(N):" gives its type; the data gets a terminating zero
    // unit before ToBytes.
    value.type = TYPE_SZ;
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

// Every line is kept whole, ends included. The first must be the signature, values must follow a
// section header, and an empty text skips the loop and gives an empty hive.
std::optional<RegistryFile> RegistryFile::Parse(std::string_view text, std::u16string_view root)
{
    RegistryFile file;
    file.m_root = root;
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
        if (file.m_lines.empty()) {
            if (content != SIGNATURE)
                return std::nullopt;
            file.m_lines.push_back(std::move(line));
            continue;
        }
        std::size_t start = SkipBlanks(content, 0);
        std::string_view body = content.substr(start);
        if (body.starts_with('[')) {
            std::size_t end = 1;
            std::u16string path;
            if (!UnescapeText(body, end, ']', path))
                return std::nullopt;
            // A header with no line break ends the file and is refused.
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
            // ParseValueLine counted from the body; adding the skipped leading blanks makes
            // nameLength count bytes of raw.
            line.nameLength += start;
            // Each continuation line is appended to the same raw, so the value stays one Line;
            // running out of text while continuing is refused.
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
        } else if (!inSection && body.starts_with(ROOT_COMMENT)) {
            std::size_t at = ROOT_COMMENT.size();
            std::u16string base;
            if (UnescapeText(body, at, 0, base))
                file.m_root = std::u16string(REGISTRY_PREFIX) + base;
        }
        file.m_lines.push_back(std::move(line));
    }
    file.Reindex();
    return file;
}

}  // namespace win::registry::reference
