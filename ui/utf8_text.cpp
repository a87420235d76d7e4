/*
 * Checks UTF-8 one character at a time against the well-formed byte ranges, and on that split
 * measures and cuts text in terminal columns. A byte that starts no valid character is taken alone
 * as one character of one column, so every text splits completely. Widths are an upper bound, with
 * each character from U+1100 on counted as two.
 */
#include "ui/utf8_text.h"

#include <vector>

namespace {

constexpr char32_t FIRST_WIDE = 0x1100;

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The character's columns; a byte that is not UTF-8 shows as one U+FFFD.
int ColumnsOfChar(std::string_view character)
{
    if (character.size() < 3)
        return 1;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
    char32_t code = character.size() == 3
                        ? (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)
                        : 0x10000;
    return code >= FIRST_WIDE ? 2 : 1;
}

// The text cut into characters: valid UTF-8 ones, and single bytes that are not.
std::vector<std::string_view> Characters(std::string_view text)
{
    std::vector<std::string_view> characters;
    while (!text.empty()) {
        std::size_t length = Utf8CharLength(text);
        if (length == 0)
            length = 1;
        characters.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return characters;
}

}  // namespace

std::size_t Utf8CharLength(std::string_view text)
{
    if (text.empty())
        return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;  // the range that the second byte must lie in
    unsigned char secondHigh = 0xBF;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they are no leads.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0;  // no overlong form
        if (lead == 0xED)
            secondHigh = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;  // no overlong form
        if (lead == 0xF4)
            secondHigh = 0x8F;  // nothing past U+10FFFF
    } else {
        // Continuation bytes and 0xF5 to 0xFF start no character.
        return 0;
    }
    // A character cut off at the end of text is invalid, so its bytes are then taken one by one.
    if (text.size() < length || byte(1) < secondLow || byte(1) > secondHigh)
        return 0;
    // Only the second byte has a narrowed range; later ones need only be continuations, so E2 82
    // AC gives 3.
    for (std::size_t i = 2; i < length; ++i)
        if (!IsContinuation(byte(i)))
            return 0;
    return length;
}

int TerminalColumns(std::string_view text)
{
    int nColumns = 0;
    for (std::string_view character : Characters(text))
        nColumns += ColumnsOfChar(character);
    return nColumns;
}

std::string_view HeadWithin(std::string_view text, int nColumns)
{
    std::size_t length = 0;
    for (std::string_view character : Characters(text)) {
        nColumns -= ColumnsOfChar(character);
        if (nColumns < 0)
            break;
        length += character.size();
    }
    return text.substr(0, length);
}

std::string_view TailWithin(std::string_view text, int nColumns)
{
    std::vector<std::string_view> characters = Characters(text);
    std::size_t length = 0;
    for (auto character = characters.rbegin(); character != characters.rend(); ++character) {
        // Counts from the end: "ab" followed by a wide character, within 2 columns, keeps the wide
        // character alone.
        nColumns -= ColumnsOfChar(*character);
        if (nColumns < 0)
            break;
        length += character->size();
    }
    return text.substr(text.size() - length);
}
