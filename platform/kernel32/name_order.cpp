/*
 * Compares Windows names without regard to case, folding only ASCII a-z to upper case.
 * ListingOrderLess breaks ties between names that differ only in case by their raw bytes.
 */
#include "platform/kernel32/name_order.h"

#include <algorithm>

namespace win::paths {

namespace {

unsigned char Upper(char c)
{
    auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

int CompareUpper(std::string_view a, std::string_view b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = Upper(a[i]), y = Upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name is a prefix of the other, the shorter sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareUpper(a, b) == 0;
}

bool ListingOrderLess(std::string_view a, std::string_view b)
{
    int upper = CompareUpper(a, b);
    // Example: "ABC" and "abc" tie upper-cased, so the bytes decide; 'A' (0x41) is less than 'a'
    // (0x61), so "ABC" sorts first.
    return upper != 0 ? upper < 0 : a < b;
}

}  // namespace win::paths
