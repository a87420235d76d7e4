// The registry of an offline Windows installation, for the registry calls:
// HKEY_LOCAL_MACHINE\Software of the NT family in its SOFTWARE hive, changed
// through hivex; the Windows 95 family's SYSTEM.DAT, read only. Key paths
// are below HKEY_LOCAL_MACHINE, split by '\'.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/windef.h"

namespace win::offline {

// True while the machine in use keeps its registry in hive files.
bool InUse();

LONG KeyExists(std::string_view keyPath);
// Whether the value is there, and its text when it is a string.
LONG QueryValue(std::string_view keyPath, std::string_view valueName, bool& exists, std::string& text);
// A change that SYSTEM.DAT would need fails with ERROR_NOT_SUPPORTED: that
// file is never written; one that it does not need succeeds.
LONG DeleteValue(std::string_view keyPath, std::string_view valueName);
LONG SetString(std::string_view keyPath, std::string_view valueName, std::string_view text);

// The changes to the SOFTWARE hive, written as one; SYSTEM.DAT is never written.
LONG Flush();

// Between these two the hive file is read once; see RegistryReading.
void BeginReading();
void EndReading();

}  // namespace win::offline
