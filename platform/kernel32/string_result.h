// Returning a text the way the Win32 calls do.
#pragma once

#include <cstring>
#include <string_view>

#include "platform/base/windef.h"

namespace win {

// Copies text with its terminator into buffer when it fits and returns its
// length; otherwise returns the size needed, terminator included, and leaves
// the buffer alone.
inline DWORD CopyStringResult(std::string_view text, LPSTR buffer, DWORD size)
{
    if (!buffer || text.size() >= size)
        return static_cast<DWORD>(text.size() + 1);
    std::memmove(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

}  // namespace win
