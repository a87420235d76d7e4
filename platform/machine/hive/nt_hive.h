// The registry of an offline Windows NT-family installation: a hive file
// (such as System32/config/SOFTWARE) of an open folder, read and changed
// through hivex. The file is reached by its name in the folder alone, never
// through a link; a change is written beside it and renamed into place with
// its owner, group and mode, and a change that changes nothing writes nothing.
//
// Key paths are below the hive's root key, components split by '\'; key and
// value names match without regard to ASCII case. Every call returns
// ERROR_SUCCESS or one of:
//   ERROR_FILE_NOT_FOUND      the file, the key or the value is missing
//   ERROR_BADDB               not a regular file, or no hive hivex accepts
//   ERROR_REGISTRY_IO_FAILED  a dirty hive: its base block's sequence numbers
//                             differ, as Windows leaves them until it replays
//                             the .LOG files at its next start
//   ERROR_WRITE_PROTECT       a read-only file system
//   ERROR_ACCESS_DENIED       the file or folder may not be read or written
//   ERROR_NOT_ENOUGH_MEMORY
//   ERROR_SHARING_VIOLATION   the file was replaced or changed while in hand
//   ERROR_INVALID_PARAMETER   a file name that is not one name of the folder,
//                             or text that is not UTF-8
//   ERROR_UNSUPPORTED_TYPE    a value read as text that is no string
//   ERROR_CANTWRITE           any other failure to write the new file
// On any failure the hive file is left byte for byte as it was.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/windef.h"

namespace win::hive {

// Whether the value exists; ERROR_FILE_NOT_FOUND when the key does not.
LONG HiveValueExists(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                     bool& exists);

// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first NUL, as UTF-8;
// a unit that is not valid UTF-16 reads as U+FFFD.
LONG HiveGetString(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                   std::string& utf8Text);

// Deletes the value; ERROR_FILE_NOT_FOUND, and nothing written, when it is
// not there.
LONG HiveDeleteValue(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName);

// Sets the value to utf8Text as REG_SZ (UTF-16LE with its terminator) in an
// existing key, keeping the name as stored when the value exists. Never
// creates a key.
LONG HiveSetString(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                   std::string_view utf8Text);

}  // namespace win::hive
