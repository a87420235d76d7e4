// What the rest of the platform reads and writes in the machine's registry
// files directly, without handles: drive types, the Windows version and the
// pending file operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/windef.h"

namespace win::registry {

enum class Hive { LocalMachine, CurrentUser };

// The text of a REG_SZ or REG_EXPAND_SZ value; nullopt when the file, the
// key or the value is missing, the file cannot be parsed or the value is not text.
std::optional<std::string> ReadText(Hive hive, std::string_view keyPath, std::string_view valueName);

// True when the key exists in the hive.
bool KeyExists(Hive hive, std::string_view keyPath);

// Appends items to a REG_MULTI_SZ value under HKEY_LOCAL_MACHINE, creating the
// key and the value when missing. ERROR_SUCCESS or the status of the refusal.
LONG AppendMultiString(std::string_view keyPath, std::string_view valueName, const std::vector<std::string>& items);

}  // namespace win::registry
