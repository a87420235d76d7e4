// Text for pango, GTK and X, which take valid UTF-8 only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// The length of the valid UTF-8 character that text starts with, or 0 when its
// first byte starts none: a stray or cut-off byte, an overlong form, a
// surrogate, a code point past U+10FFFF or a NUL.
inline std::size_t Utf8CharLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return lead != 0 ? 1 : 0;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// Appends the character that text starts with to out, or U+FFFD for a byte
// that starts no valid character. The bytes taken from text, 1 or more.
inline std::size_t AppendValidChar(std::string& out, std::string_view text)
{
    const std::size_t length = Utf8CharLength(text);
    if (length == 0) {
        out += "\xEF\xBF\xBD";
        return 1;
    }
    out.append(text.substr(0, length));
    return length;
}

// text with each byte that starts no valid character shown as U+FFFD.
inline std::string ValidUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        i += AppendValidChar(valid, text.substr(i));
    return valid;
}

}  // namespace win
