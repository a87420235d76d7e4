// The machine's registry files: system.reg (HKEY_LOCAL_MACHINE) and
// user.reg (HKEY_CURRENT_USER) in the machine root. Reads share one parsed
// copy while the file stays the same; writes lock, re-read, change and
// replace system.reg whole.
#pragma once

#include <filesystem>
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

// Changes HKEY_LOCAL_MACHINE: locks the machine folder, refuses while a Wine
// server of the folder's owner runs for it (ERROR_SHARING_VIOLATION: its
// copy of the registry would overwrite ours) or while system.reg cannot be
// read as Load says, reads the file afresh, runs `change` on it and, when
// the text changed, writes a new file of a unique name beside the old one,
// with its owner, group and mode, and renames it into place. Returns the
// refusal, the status of `change` or of the write.
LONG Modify(const std::function<LONG(RegistryFile&)>& change);

// True while a Wine server of the owner of the folder at `root` holds its
// lock for it, or while the lock cannot be looked at.
bool WineServerRunning(const std::filesystem::path& root);

// For tests: called at each step of a write; a status other than
// ERROR_SUCCESS abandons the write with that status, except at Renamed,
// where the new file is already in place.
enum class WriteStep { Locked, Created, HalfWritten, Synced, Renamed };
void SetWriteHook(std::function<LONG(WriteStep)> hook);

}  // namespace win::registry::detail
