// Text on a terminal: how many columns it takes at most, and the parts of it
// that fit in a number of columns.
#pragma once

#include <string_view>

// The columns that text may take on a terminal: a wide character counts two
// (every one from U+1100 on, to be safe) and a byte that is not UTF-8 one.
int TerminalColumns(std::string_view text);

// The longest start of text, whole characters only, that takes at most
// nColumns columns.
std::string_view HeadWithin(std::string_view text, int nColumns);

// The longest end of text, whole characters only, that takes at most
// nColumns columns.
std::string_view TailWithin(std::string_view text, int nColumns);
