// The machine's registry files: system.reg (HKEY_LOCAL_MACHINE) and
// user.reg (HKEY_CURRENT_USER) in the machine root. Outside a reading, reads
// share one parsed copy while the file stays the same, and a write locks,
// re-reads, changes and replaces system.reg whole. While a reading is open
// (a scan), each file is read once and every call reads and changes that
// copy; Flush writes it back over the very file that was read.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/windef.h"
#include "platform/machine/registry/machine_registry.h"
#include "platform/machine/registry/registry_file.h"

namespace win::registry::detail {

struct Snapshot {
    LONG status = ERROR_SUCCESS;               // ERROR_BADDB for a file that cannot be parsed
    std::shared_ptr<const RegistryFile> file;  // set when status is ERROR_SUCCESS
};

// The hive as its file in the machine folder holds it now; a missing file
// is an empty hive. A file that is not a regular file (a link is never
// followed) is ERROR_BAD_FILE_TYPE, one over 256 MiB ERROR_FILE_TOO_LARGE,
// and running out of memory ERROR_NOT_ENOUGH_MEMORY.
Snapshot Load(Hive hive);

// Changes HKEY_LOCAL_MACHINE. While a reading is open, `change` runs on its
// copy, which Flush writes. Otherwise the change is written at once: the
// machine folder is locked, system.reg read afresh, `change` run on it and
// the file written back as Flush writes it. Returns the refusal (as Load
// says, or ERROR_ACCESS_DENIED on a machine with no registry files), the
// status of `change` or of the write.
LONG Modify(const std::function<LONG(RegistryFile&)>& change);

// Writes the reading's copy of system.reg when its text changed: locks the
// machine folder (waiting a few seconds at most; ERROR_LOCK_VIOLATION when
// another program kept the lock), refuses while a Wine server of the
// folder's owner runs for it (ERROR_SHARING_VIOLATION: its copy of the
// registry would overwrite ours), writes a new file of a unique name beside
// the old one, with its owner, group and mode, and puts it in place only
// while the name still names the very file that was read, unchanged
// (ERROR_FILE_INVALID otherwise, the file left as it is). A failed write
// lets the copy go with its changes: the next use reads the file again.
// Outside a reading, or with nothing changed, it does nothing.
LONG Flush();

// Between these two, the registry files are read once each, at their first
// use, and changes wait in the copy for Flush. Readings nest; the end of the
// outermost lets the copies go, with what was not written.
void BeginReading();
void EndReading();

// For tests: called at each step of a write; a status other than
// ERROR_SUCCESS abandons the write with that status, except at Renamed,
// where the new file is already in place.
enum class WriteStep { Locked, Created, HalfWritten, Synced, Renamed };
void SetWriteHook(std::function<LONG(WriteStep)> hook);

}  // namespace win::registry::detail
