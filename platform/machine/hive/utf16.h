// Registry strings: UTF-16LE as the hive stores them, UTF-8 as we use them.
#pragma once

#include <string>
#include <string_view>

namespace win::hive::detail {

// utf8Text as UTF-16LE bytes followed by a NUL unit; false when it is not valid UTF-8.
bool ToUtf16LeWithTerminator(std::string_view utf8Text, std::string& bytes);

// The text of UTF-16LE bytes up to the first NUL unit, as UTF-8; a unit
// that starts no valid character reads as U+FFFD, an odd last byte is dropped.
std::string FromUtf16Le(std::string_view bytes);

}  // namespace win::hive::detail
