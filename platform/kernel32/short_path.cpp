/*
 * GetShortPathNameA converts a long path through the paths helpers and copies the result
 * Win32-style. ShortPathOfExamined answers only while the entry still names the file examined
 * before.
 */
#include <sys/stat.h>

#include "platform/base/call_boundary.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/string_result.h"

namespace win {

// The path is walked from its drive's root, following no link.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferSize)
{
    return CallBoundary(DWORD{0}, [&]() -> DWORD {
        if (!longPath)
            return 0;
        std::optional<paths::Entry> entry = paths::FindEntry(longPath);
        // A path whose entry can be found gives that entry's short path; otherwise the text itself
        // is converted.
        std::optional<std::string> result = entry ? paths::ShortPathOf(*entry) : paths::ShortPath(longPath);
        if (!result)
            return 0;
        return CopyStringResult(*result, shortPath, bufferSize);
    });
}

namespace paths {

std::optional<std::string> ShortPathOfExamined(const Entry& examined)
{
    struct stat info {};
    if (!StillNamesExaminedFile(examined, info))
        return std::nullopt;
    return ShortPathOf(examined);
}

}  // namespace paths

}  // namespace win
