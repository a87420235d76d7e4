#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/string_result.h"

namespace win {

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferSize)
{
    if (!longPath)
        return 0;
    std::optional<std::string> result = paths::ShortPath(longPath);
    if (!result)
        return 0;
    return CopyStringResult(*result, shortPath, bufferSize);
}

}  // namespace win
