/*
 * Writes JSON on one line with strings kept byte for byte, and reads back a flat object written
 * that way. JsonString copies valid UTF-8, escapes quotes, backslashes and control bytes, and
 * writes any other byte as a lone surrogate. JsonLine sends every string through JsonString.
 * JsonStringBytes undoes those escapes with DecodeEscape, and ParseFlatJsonObject walks name and
 * value pairs, returning nullopt at the first thing out of place.
 */
#include "ui/json_line.h"

#include <cstdio>
#include <utility>

#include "platform/base/utf8.h"

namespace {

constexpr unsigned SURROGATE_ESCAPE = 0xDC00;

void AppendUnicodeEscape(std::string& out, unsigned code)
{
    char escape[8];
    // Every code passed is at most 0xDCFF, so four lower-case hex digits suffice, and the six
    // characters with their terminator fit in 8.
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
}

}  // namespace

std::string JsonString(std::string_view bytes)
{
    std::string out = "\"";
    while (!bytes.empty()) {
        auto byte = static_cast<unsigned char>(bytes[0]);
        std::size_t length = win::Utf8CharLength(bytes);  // 0 for a byte that starts no character
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendUnicodeEscape(out, byte);
        } else if (length != 0) {
            out.append(bytes.substr(0, length));
        } else {
            AppendUnicodeEscape(out, SURROGATE_ESCAPE + byte);
        }
        // A byte that starts no character is consumed alone, and the next byte is tried as a fresh
        // start.
        bytes.remove_prefix(length != 0 ? length : 1);
    }
    return out + "\"";
}

std::string JsonLine(const nlohmann::json& value)
{
    if (value.is_string())
        return JsonString(value.get_ref<const std::string&>());
    if (!value.is_structured())
        return value.dump();
    // Objects and arrays are built here rather than by dump, so that keys and nested strings also
    // go through JsonString; no spaces are written, as in {"a":[1,"x"]}.
    std::string out = value.is_object() ? "{" : "[";
    bool bFirst = true;
    for (const auto& item : value.items()) {
        if (!std::exchange(bFirst, false))
            out += ",";
        if (value.is_object())
            out += JsonString(item.key()) + ":";
        out += JsonLine(item.value());
    }
    return out + (value.is_object() ? "}" : "]");
}

namespace {

// A literal's length up to and including its closing quote; 0 when it has none.
std::size_t LiteralLength(std::string_view text)
{
    // Starts past the opening quote; a backslash skips the character after it, so an escaped quote
    // does not close the literal. For "a\"b" it returns 6.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return 0;
}

std::optional<unsigned> HexCode(std::string_view text)
{
    if (text.size() < 4)
        return std::nullopt;
    unsigned code = 0;
    for (char digit : text.substr(0, 4)) {
        code <<= 4;
        if (digit >= '0' && digit <= '9')
            code |= static_cast<unsigned>(digit - '0');
        else if (digit >= 'a' && digit <= 'f')
            code |= static_cast<unsigned>(digit - 'a' + 10);
        else if (digit >= 'A' && digit <= 'F')
            code |= static_cast<unsigned>(digit - 'A' + 10);
        else
            return std::nullopt;
    }
    return code;
}

void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The escape after a backslash at the start of text; how many characters it took, 0 when invalid.
std::size_t DecodeEscape(std::string_view text, std::string& out)
{
    // The two strings pair by position: 'n' at index 5 gives the newline at index 5.
    const std::string_view SIMPLE = "\"\\/bfnrt";
    const std::string_view MEANS = "\"\\/\b\f\n\r\t";
    if (text.empty())
        return 0;
    if (std::size_t at = SIMPLE.find(text[0]); at != std::string_view::npos) {
        out += MEANS[at];
        return 1;
    }
    std::optional<unsigned> code = text[0] == 'u' ? HexCode(text.substr(1)) : std::nullopt;
    if (!code)
        return 0;
    if (*code >= 0xD800 && *code < 0xDC00 && text.substr(5, 2) == "\\u") {
        std::optional<unsigned> low = HexCode(text.substr(7));
        if (low && *low >= 0xDC00 && *low < 0xE000) {
            AppendUtf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
            return 11;
        }
    }
    // Only U+DC80 to U+DCFF give back a raw byte, as JsonString writes them; any other lone
    // surrogate is refused.
    if (*code >= SURROGATE_ESCAPE + 0x80 && *code <= SURROGATE_ESCAPE + 0xFF)
        out += static_cast<char>(*code - SURROGATE_ESCAPE);
    else if (*code >= 0xD800 && *code < 0xE000)
        return 0;
    else
        AppendUtf8(out, *code);
    return 5;
}

std::string_view SkipSpace(std::string_view text)
{
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n'))
        text.remove_prefix(1);
    return text;
}

}  // namespace

std::optional<std::string> JsonStringBytes(std::string_view literal)
{
    // The closing quote that LiteralLength finds must be the last character, so text after the
    // literal fails.
    if (literal.size() < 2 || literal.front() != '"' || LiteralLength(literal) != literal.size())
        return std::nullopt;
    std::string_view text = literal.substr(1, literal.size() - 2);
    std::string out;
    while (!text.empty()) {
        if (text[0] != '\\') {
            out += text[0];
            text.remove_prefix(1);
            continue;
        }
        std::size_t taken = DecodeEscape(text.substr(1), out);
        if (taken == 0)
            return std::nullopt;
        text.remove_prefix(1 + taken);
    }
    return out;
}

std::optional<std::map<std::string, std::string>> ParseFlatJsonObject(std::string_view line)
{
    std::map<std::string, std::string> object;
    std::string_view text = SkipSpace(line);
    if (text.empty() || text[0] != '{')
        return std::nullopt;
    text = SkipSpace(text.substr(1));
    while (!text.empty() && text[0] != '}') {
        std::size_t nameLength = text[0] == '"' ? LiteralLength(text) : 0;
        std::optional<std::string> name = JsonStringBytes(text.substr(0, nameLength));
        text = SkipSpace(text.substr(nameLength));
        if (!name || text.empty() || text[0] != ':')
            return std::nullopt;
        text = SkipSpace(text.substr(1));
        std::optional<std::string> value;
        std::size_t valueLength = 0;
        if (!text.empty() && text[0] == '"') {
            valueLength = LiteralLength(text);
            value = JsonStringBytes(text.substr(0, valueLength));
        } else {
            // A value that is not a string is kept as its text up to the next comma, brace or
            // whitespace, so true or -1.5e3 stand as written.
            valueLength = text.find_first_of(",} \t\r\n");
            valueLength = valueLength == std::string_view::npos ? text.size() : valueLength;
            if (valueLength != 0)
                value = std::string(text.substr(0, valueLength));
        }
        if (!value)
            return std::nullopt;
        // A repeated name keeps its last value.
        object[*name] = std::move(*value);
        text = SkipSpace(text.substr(valueLength));
        if (!text.empty() && text[0] == ',')
            text = SkipSpace(text.substr(1));
        else if (text.empty() || text[0] != '}')
            return std::nullopt;
    }
    // Here text starts at the closing brace; anything but whitespace after it fails the line.
    if (text.empty() || !SkipSpace(text.substr(1)).empty())
        return std::nullopt;
    return object;
}
