// Registry names compare as Windows compares them here: ASCII letters
// without regard to case, every other byte as it is.
#pragma once

#include <string_view>

namespace win::hive::detail {

constexpr char FoldAsciiCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i]))
            return false;
    return true;
}

}  // namespace win::hive::detail
