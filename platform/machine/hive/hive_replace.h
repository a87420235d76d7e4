// Puts a changed registry file in place of the old one: a new file beside
// it, with its owner, group and mode, renamed over it. Old or new, never torn.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/base/windef.h"

namespace win::hive::detail {

// Writes what the memory file `content` holds as `fileName` of the open
// folder `folderFd`, in place of the file `original` that was read. Refuses
// with ERROR_SHARING_VIOLATION when the name no longer names that very file,
// unchanged, just before the rename. On failure the new file is removed and
// the old one is left as it was.
LONG ReplaceHive(int folderFd, const std::string& fileName, const struct stat& original, int content);

// For tests: runs just before the name is checked and the rename is made.
void SetBeforeRenameHook(std::function<void()> hook);

}  // namespace win::hive::detail
