// Puts a changed registry file in place of the old one: a new file beside
// it, with its owner, group and mode, renamed over it. Old or new, never torn.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/base/windef.h"
#include "platform/machine/hive/hive_file.h"

namespace win::hive::detail {

// Writes what the memory file `content` holds as `fileName` of the open
// folder `folderFd`, in place of the file `original` that was read and is
// held. Refuses with ERROR_FILE_INVALID when the name no longer names that
// very file, unchanged, as checked through the held descriptor just before
// the exchange. On failure the new file is removed and the old one is left
// as it was.
LONG ReplaceHive(int folderFd, const std::string& fileName, const HiveCopy& original, int content);

// For tests: runs just before the name is checked and the rename is made.
void SetBeforeRenameHook(std::function<void()> hook);

}  // namespace win::hive::detail
