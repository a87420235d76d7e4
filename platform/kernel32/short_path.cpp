#include <sys/stat.h>

#include "platform/base/call_boundary.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/string_result.h"

namespace win {

// The examined file and the current entry of a search get the short path of
// the directories they were reached by; any other path is walked. The
// examined file has one only while its name still names it.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferSize)
{
    return CallBoundary(DWORD{0}, [&]() -> DWORD {
        if (!longPath)
            return 0;
        std::optional<paths::Entry> entry = paths::FindEntry(longPath);
        struct stat info {};
        if (entry && entry->examined && !paths::StillNamesExaminedFile(*entry, info))
            return 0;
        std::optional<std::string> result = entry ? paths::ShortPathOf(*entry) : paths::ShortPath(longPath);
        if (!result)
            return 0;
        return CopyStringResult(*result, shortPath, bufferSize);
    });
}

}  // namespace win
