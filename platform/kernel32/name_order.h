// Comparing Windows names as the file system does: without regard to case
// (ASCII letters), and sorted by the upper-cased name, then by the bytes.
#pragma once

#include <string_view>

namespace win::paths {

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);

// The order in which a directory lists its entries.
bool ListingOrderLess(std::string_view a, std::string_view b);

}  // namespace win::paths
