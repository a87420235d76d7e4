// The file a scan examined, handed as its entry to the calls that change or
// delete it. Those calls act through the directory it was opened in, by the
// name it was opened by, and only while that name still names the very file
// examined. An entry that carries no examined identity is refused.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/base/windef.h"
#include "platform/kernel32/paths.h"

namespace win::paths {

// Deletes the very file examined: see UnlinkExactly. The read-only
// attribute is the owner's write permission: a file without it is not
// deleted, as on Windows. A directory or a symbolic link is never deleted.
// ERROR_SUCCESS, or why the file stays.
DWORD DeleteExamined(const Entry& examined);

// Has the examined file deleted at the next start of the machine, as a
// pending operation that names it by its path as listed. A machine that is
// never started again carries out no pending operation: there it fails with
// ERROR_NOT_SUPPORTED. ERROR_SUCCESS, or why nothing was recorded.
DWORD DeferDeletionOfExamined(const Entry& examined);

// The short (8.3) form of the examined file's path, through the directories
// it was reached by; nullopt when its name no longer names it.
std::optional<std::string> ShortPathOfExamined(const Entry& examined);

// Fills info for what the entry's name names now; false when nothing is
// there, when the entry carries no examined identity holding the file to
// check against, or when its name now names another file.
bool StillNamesExaminedFile(const Entry& entry, struct stat& info);

// For tests: runs before a change to an examined file is checked, as if
// another process acted between the examination and the change.
void SetBeforeChangeHook(void (*hook)(const Entry& entry));

}  // namespace win::paths
