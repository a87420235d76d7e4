/*
 * Measures and cuts text in terminal columns, splitting it into characters with
 * win::Utf8CharLength and taking each byte that starts no valid character as one character of one
 * column. Widths are an upper bound, since every character from U+1100 on counts two.
 */
#include "ui/terminal_text.h"

#include <vector>

#include "platform/base/utf8.h"

namespace {

constexpr char32_t FIRST_WIDE = 0x1100;

// The character's columns; a byte that is not UTF-8 shows as one U+FFFD.
int ColumnsOfChar(std::string_view character)
{
    // Characters of one or two bytes, and stray bytes, all lie below U+1100.
    if (character.size() < 3)
        return 1;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
    // A four-byte character is always past U+FFFF, so it stands as U+10000; a three-byte one is
    // decoded: E2 82 AC gives U+20AC, two columns.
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
        std::size_t length = win::Utf8CharLength(text);
        if (length == 0)
            length = 1;
        characters.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return characters;
}

}  // namespace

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
        // Stops at the first character that does not fit: "ab" followed by a wide character,
        // within 3 columns, gives "ab"; zero or fewer columns give an empty view.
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
        nColumns -= ColumnsOfChar(*character);
        if (nColumns < 0)
            break;
        length += character->size();
    }
    return text.substr(text.size() - length);
}
