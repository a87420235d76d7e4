// The registry of an offline Windows 95 family installation: SYSTEM.DAT
// (HKEY_LOCAL_MACHINE) of an open folder, read through libcreg and never
// written. The file is reached by its name in the folder alone, never
// through a link.
//
// Key paths are below HKEY_LOCAL_MACHINE ("Software\..."), components split
// by '\'; key and value names match without regard to ASCII case. Every call
// returns ERROR_SUCCESS or one of:
//   ERROR_FILE_NOT_FOUND     the file, the key or (for text) the value is missing
//   ERROR_BADDB              not a regular file, or one libcreg cannot read
//   ERROR_ACCESS_DENIED      the file may not be read
//   ERROR_NOT_ENOUGH_MEMORY
//   ERROR_INVALID_PARAMETER  a file name that is not one name of the folder
//   ERROR_UNSUPPORTED_TYPE   a value read as text that is no string
#pragma once

#include <string>
#include <string_view>

#include "platform/base/windef.h"

namespace win::hive {

// Whether the value exists; ERROR_FILE_NOT_FOUND when the key does not.
LONG Win95ValueExists(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                      bool& exists);

// The text of a REG_SZ or REG_EXPAND_SZ value as UTF-8, read in the
// Windows-1252 code page.
LONG Win95GetString(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                    std::string& utf8Text);

}  // namespace win::hive
