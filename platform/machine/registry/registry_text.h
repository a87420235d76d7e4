// Text helpers of the registry store: the UTF-8 of our API against the
// UTF-16 of registry names and data, case-blind name matching, and the
// escapes of Wine's registry files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win::registry::detail {

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The upper-case form used to match key and value names.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);
bool NamesEqual(std::u16string_view a, std::u16string_view b);

// Writes text the way Wine writes names and strings in its registry files:
// backslash, the delimiters in `escaped` and control characters escaped,
// everything above 127 as \x escapes of UTF-16 code units. A final NUL
// code unit is left out.
std::string EscapeText(std::u16string_view text, std::string_view escaped);

// Reads escaped text from `line` at `pos` up to the unescaped `delimiter`
// (or to the end of the line when delimiter is 0). On success `pos` stands
// after the delimiter. Bytes that are not ASCII are read as UTF-8.
bool UnescapeText(std::string_view line, std::size_t& pos, char delimiter, std::u16string& out);

}  // namespace win::registry::detail
