// The registry of an offline Windows NT-family installation: a hive file
// (such as System32/config/SOFTWARE) of an open folder, read and changed
// through hivex. The file is reached by its name in the folder alone, never
// through a link, and read once, whole, when its base block agrees with it.
// A change is written as a whole new hive, read back and compared with the
// original (every key and value as it was but for exactly the changes
// made), and only then put in place of the file with its owner, group and
// mode, while the file is still the one read. A change that changes nothing
// writes nothing. Between HiveBeginReading and HiveEndReading the file is
// read once and changes wait for HiveFlush; otherwise each call reads it
// and writes its change at once.
//
// Key paths are below the hive's root key, components split by '\'; key and
// value names match without regard to ASCII case. Every call returns
// ERROR_SUCCESS or one of:
//   ERROR_FILE_NOT_FOUND      the file, the key or the value is missing
//   ERROR_BADDB               not a regular file, or no hive hivex accepts
//   ERROR_FILE_TOO_LARGE      a file over 256 MiB
//   ERROR_REGISTRY_CORRUPT    a base block whose checksum, bins size or root
//                             cell the file does not bear out
//   ERROR_CANTREAD            a changed hive that did not read back as the
//                             original with exactly the changes made
//   ERROR_REGISTRY_IO_FAILED  a dirty hive: its base block's sequence numbers
//                             differ, as Windows leaves them until it replays
//                             the .LOG files at its next start
//   ERROR_WRITE_PROTECT       a read-only file system
//   ERROR_ACCESS_DENIED       the file or folder may not be read or written
//   ERROR_NOT_ENOUGH_MEMORY
//   ERROR_FILE_INVALID        the file was replaced or changed while in hand
//   ERROR_LOCK_VIOLATION      another program kept the folder locked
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

// Writes the changes of the reading's hive; nothing without one or without
// changes. A failed write lets them go: the next use reads the file again.
LONG HiveFlush();

// Between these two, the hive file is read once, at its first use, and
// changes wait for HiveFlush. Readings nest; the end of the outermost lets
// the copy go, with what was not written.
void HiveBeginReading();
void HiveEndReading();

}  // namespace win::hive
