/*
 * Converts between the UTF-8 of callers and the UTF-16 code units of registry names and data,
 * folds case for name matching, and writes and reads the backslash escapes of the registry files.
 * EscapeText and UnescapeText work as a pair: the writer pads its escapes so that the reader,
 * which takes at most four hex or three octal digits, gets back the same code units. Bad UTF-8
 * never fails a decode: Utf8ToUtf16 puts U+FFFD for each bad byte, while UnescapeText takes such a
 * byte as Latin-1.
 */
#include "platform/machine/registry/registry_text.h"

#include <cstdint>
#include <cstdio>

namespace win::registry::detail {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

// Decodes one UTF-8 sequence at text[pos]; returns its length, 0 if invalid.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& cp)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of text is invalid, so the loop below never reads past it.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // Rejects overlong forms, values beyond U+10FFFF and surrogates: C0 80 decodes to 0, below the
    // two-byte minimum 0x80, so it is invalid.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// Expects a code point up to U+10FFFF that is not a surrogate, as both callers supply. U+1F600 is
// 0xF600 after the subtraction, giving D83D and DE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Meaningful only after IsHexDigit accepted c; any other character falls to the upper-case branch.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // UTF-16 never needs more code units than the UTF-8 has bytes, so this reservation covers the
    // whole result.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        std::size_t length = DecodeUtf8(text, pos, cp);
        // An invalid sequence consumes only its first byte, so each bad byte becomes one U+FFFD
        // and decoding resumes at the next byte.
        if (length == 0) {
            out += REPLACEMENT;
            ++pos;
        } else {
            AppendUtf16(out, cp);
            pos += length;
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Joins a high surrogate and the low one after it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = REPLACEMENT;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Upper-cases ASCII, Latin-1, Greek and Cyrillic lower-case letters and the case pairs of U+0100
// to U+017F; the division sign and final sigma are left alone, U+00FF maps to U+0178, and every
// other code unit stays as it is.
char16_t FoldCase(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? c - 32 : c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1))
        return c - 1;
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !(c & 1))
        return c - 1;
    return c;
}

std::u16string FoldCase(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = FoldCase(c);
    return out;
}

// Compares code unit by code unit, so lengths must agree; folding runs only where two units
// differ.
bool NamesEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

std::string EscapeText(std::u16string_view text, std::string_view escaped)
{
    // Indexed by control code: a letter gives its short escape, and '.' marks a code that is
    // written in octal.
    static constexpr char ESCAPES[] = ".......abtnvfr.............e....";
    std::string out;
    out.reserve(text.size() + 8);
    char buffer[16];
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool hasNext = i + 1 < text.size();
        // Each UTF-16 code unit, surrogates included, gets its own \x escape. Four digits are
        // forced only when a hex digit follows, since the reader takes up to four: U+00E9 then 'a'
        // gives \x00e9a, where \xe9a would read back as U+0E9A.
        if (c > 127) {
            bool hexFollows = hasNext && text[i + 1] < 128 && IsHexDigit(static_cast<char>(text[i + 1]));
            std::snprintf(buffer, sizeof buffer, hexFollows ? "\\x%04x" : "\\x%x", static_cast<unsigned>(c));
            out += buffer;
        } else if (c < 32) {
            // Drops only a NUL that ends the text; a NUL anywhere else reaches the octal branch as
            // \0.
            if (c == 0 && !hasNext)
                continue;
            if (ESCAPES[c] != '.') {
                out += '\\';
                out += ESCAPES[c];
            } else {
                // The same padding for octal, whose reader takes up to three digits: code 1
                // followed by '5' gives \0015.
                bool octalFollows = hasNext && text[i + 1] >= u'0' && text[i + 1] <= u'7';
                std::snprintf(buffer, sizeof buffer, octalFollows ? "\\%03o" : "\\%o", static_cast<unsigned>(c));
                out += buffer;
            }
        } else {
            char ch = static_cast<char>(c);
            if (ch == '\\' || escaped.find(ch) != std::string_view::npos)
                out += '\\';
            out += ch;
        }
    }
    return out;
}

bool UnescapeText(std::string_view line, std::size_t& pos, char delimiter, std::u16string& out)
{
    out.clear();
    while (pos < line.size()) {
        char c = line[pos];
        // Checked before the backslash test, so only an unescaped delimiter ends the text.
        if (delimiter != 0 && c == delimiter) {
            ++pos;
            return true;
        }
        if (c != '\\') {
            char32_t cp;
            std::size_t length = DecodeUtf8(line, pos, cp);
            if (length == 0) {  // not UTF-8: take the byte as Latin-1
                cp = static_cast<unsigned char>(c);
                length = 1;
            }
            AppendUtf16(out, cp);
            pos += length;
            continue;
        }
        // A backslash that ends the line fails the read, with pos at the end.
        if (++pos >= line.size())
            return false;
        c = line[pos];
        switch (c) {
        case 'a':
            out += u'\a';
            ++pos;
            break;
        case 'b':
            out += u'\b';
            ++pos;
            break;
        case 'e':
            out += u'\x1b';
            ++pos;
            break;
        case 'f':
            out += u'\f';
            ++pos;
            break;
        case 'n':
            out += u'\n';
            ++pos;
            break;
        case 'r':
            out += u'\r';
            ++pos;
            break;
        case 't':
            out += u'\t';
            ++pos;
            break;
        case 'v':
            out += u'\v';
            ++pos;
            break;
        case 'x': {
            ++pos;
            unsigned value = 0;
            int digits = 0;
            // Up to four hex digits form one code unit; with none, \x reads as a plain x.
            while (digits < 4 && pos < line.size() && IsHexDigit(line[pos])) {
                value = value * 16 + HexValue(line[pos++]);
                ++digits;
            }
            out += digits ? static_cast<char16_t>(value) : u'x';
            break;
        }
        default:
            // Up to three octal digits, so the value can reach 0777.
            if (c >= '0' && c <= '7') {
                unsigned value = 0;
                for (int digits = 0; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits)
                    value = value * 8 + (line[pos++] - '0');
                out += static_cast<char16_t>(value);
            } else {
                out += static_cast<char16_t>(static_cast<unsigned char>(c));
                ++pos;
            }
        }
    }
    // Reaching the end of the line is success only when no delimiter was asked for.
    return delimiter == 0;
}

}  // namespace win::registry::detail
