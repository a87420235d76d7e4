// The file a scan examined, handed to the calls that change or delete it.
// Those calls act through the directory it was opened in, by the name it was
// opened by, and only while that name still names the very file examined.
// A call that was handed no examined entry for the path it names refuses.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "platform/kernel32/paths.h"

namespace win::paths {

// Hands `examined`, examined as `windowsPath`, to the calls of this thread
// that change or delete the file by that path, while the scope lasts. The
// entry must carry the identity of the file examined, holding it open; both
// must outlive the scope.
class ExaminedFileScope {
public:
    ExaminedFileScope(const Entry& examined, std::string_view windowsPath);
    ~ExaminedFileScope();
    ExaminedFileScope(const ExaminedFileScope&) = delete;
    ExaminedFileScope& operator=(const ExaminedFileScope&) = delete;

private:
    const Entry* m_pPrevious;
    std::string_view m_previousPath;
};

// The entry handed over on this thread, when `windowsPath` is the path it was
// examined as; null otherwise.
const Entry* HandedEntryNamed(std::string_view windowsPath);

// Fills info for what the entry's name names now; false when nothing is
// there, when the entry carries no examined identity holding the file to
// check against, or when its name now names another file.
bool StillNamesExaminedFile(const Entry& entry, struct stat& info);

// For tests: runs before a change to an examined file is checked, as if
// another process acted between the examination and the change.
void SetBeforeChangeHook(void (*hook)(const Entry& entry));

}  // namespace win::paths
