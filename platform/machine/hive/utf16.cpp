/*
 * Converts registry strings between UTF-8 and UTF-16LE bytes. ToUtf16LeWithTerminator rejects the
 * whole text at its first invalid UTF-8 character. FromUtf16Le never fails: unpaired surrogates
 * become U+FFFD, and reading stops at the first NUL unit.
 */
#include "platform/machine/hive/utf16.h"

#include <cstdint>

#include "platform/base/utf8.h"

namespace win::hive::detail {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Little-endian: low byte first, so 0x00E9 becomes E9 00.
void AppendUnit(std::string& bytes, std::uint32_t unit)
{
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
}

// Example: U+00E9 is below 0x800, so it becomes 0xC0|0x03 and 0x80|0x29, which is C3 A9.
void AppendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool ToUtf16LeWithTerminator(std::string_view utf8Text, std::string& bytes)
{
    bytes.clear();
    while (!utf8Text.empty()) {
        // Utf8CharLength returns 0 for bytes that start no valid character, which makes the whole
        // conversion fail.
        std::size_t length = Utf8CharLength(utf8Text);
        if (length == 0)
            return false;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8Text[i]); };
        // Drops each byte's length-marker bits and joins the 6-bit payloads of the continuation
        // bytes.
        std::uint32_t c = length == 1   ? byte(0)
                          : length == 2 ? (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu)
                          : length == 3 ? (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu)
                                        : (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
                                              (byte(3) & 0x3Fu);
        // Example: U+1F600 minus 0x10000 is 0xF600; 0xF600>>10 = 0x3D gives 0xD83D, and
        // 0xF600&0x3FF = 0x200 gives 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            AppendUnit(bytes, 0xD800 | c >> 10);
            AppendUnit(bytes, 0xDC00 | (c & 0x3FF));
        } else {
            AppendUnit(bytes, c);
        }
        utf8Text.remove_prefix(length);
    }
    // Always added, so empty text gives the two bytes 00 00.
    AppendUnit(bytes, 0);
    return true;
}

std::string FromUtf16Le(std::string_view bytes)
{
    std::string text;
    const auto unitAt = [&](std::size_t i) -> char32_t {
        return static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8;
    };
    // Integer division drops an odd last byte.
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t unit = unitAt(i);
        if (unit == 0)
            break;
        // A high surrogate counts only when followed by a low one; the pair is consumed as a
        // single character.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else {
            // A lone high or low surrogate is replaced.
            AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? REPLACEMENT : unit);
        }
    }
    return text;
}

}  // namespace win::hive::detail
