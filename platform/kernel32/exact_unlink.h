// Deleting exactly the file that was examined, never another one that took
// its name meanwhile.
#pragma once

#include <string>

#include "platform/base/windef.h"
#include "platform/kernel32/paths.h"

namespace win::paths {

// Renames, never over an existing entry. Where the file system cannot rename
// without replacing (EINVAL), an existing entry is looked for first, so use
// it only into a folder that no one else can write.
int RenameWithoutReplacing(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Moves the entry into a new folder of its own beside it (mode 0700, held
// open, so no one else can change what is in it), checks there that it is
// the file of `identity` and still writable, and only then unlinks it;
// anything else is moved back, or stays in that folder where its name was
// taken meanwhile. ERROR_SUCCESS, ERROR_FILE_INVALID when the name named
// another file, a status of WhyNeverDeletable when no one could delete it,
// or another status of the failure.
DWORD UnlinkExactly(const Entry& entry, const FileIdentity& identity);

// Why the entry cannot be deleted now nor at any next start:
// ERROR_WRITE_PROTECT on read-only storage, ERROR_FILE_READ_ONLY when it or
// its folder is immutable or append-only; ERROR_SUCCESS when neither holds.
LONG WhyNeverDeletable(const Entry& entry);

}  // namespace win::paths
