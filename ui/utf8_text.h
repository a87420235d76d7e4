// UTF-8 as the command line writes it: where a valid character ends, and how
// many terminal columns a text takes at most.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the valid UTF-8 character at the start of text (1 to 4
// bytes), or 0 when it does not start with one: a stray or missing
// continuation byte, an overlong form, a surrogate, or past U+10FFFF.
std::size_t Utf8CharLength(std::string_view text);

// The columns that text may take on a terminal: a wide character counts two
// (every one from U+1100 on, to be safe) and a byte that is not UTF-8 one.
int TerminalColumns(std::string_view text);

// The longest start of text, whole characters only, that takes at most
// nColumns columns.
std::string_view HeadWithin(std::string_view text, int nColumns);

// The longest end of text, whole characters only, that takes at most
// nColumns columns.
std::string_view TailWithin(std::string_view text, int nColumns);
