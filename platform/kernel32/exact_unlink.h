// Deleting exactly the file that was examined, never another one that took
// its name meanwhile.
#pragma once

#include "platform/base/windef.h"
#include "platform/kernel32/paths.h"

namespace win::paths {

// Renames the entry to a unique name in its own folder, checks that what was
// renamed is the file of `identity` and still writable, and only then
// unlinks it; anything else is renamed back, where nothing took the name
// meanwhile. ERROR_SUCCESS, ERROR_FILE_INVALID when the name named another
// file, ERROR_WRITE_PROTECT when neither now nor at the next start could the
// file be deleted (read-only storage, an immutable or append-only file or
// folder), or another status of the failure.
DWORD UnlinkExactly(const Entry& entry, const FileIdentity& identity);

// True when the entry cannot be deleted at the next start either: it lies on
// read-only storage, or it or its folder is immutable or append-only.
bool NextStartCannotDelete(const Entry& entry);

}  // namespace win::paths
