// Files and drives: deletion, deferred deletion, short paths, the drive mask
// and drive types.
#pragma once

#include "platform/base/windef.h"

namespace win {

constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// Deletes the examined file handed over for the path (see
// ExaminedFileScope); any other path is refused with ERROR_ACCESS_DENIED. A
// read-only file, a directory or a symbolic link is not deleted. Failures
// set the last error.
BOOL DeleteFileA(LPCSTR fileName);

// With MOVEFILE_DELAY_UNTIL_REBOOT and no new name: has the examined file
// handed over for the path deleted at the next start of the machine. Any
// other use fails, and every failure sets the last error.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);

// The short (8.3) form of the path of an existing file or directory: its
// length without the terminator, the size needed with the terminator when
// the buffer is too small, 0 when the path cannot be found.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferSize);

// Bit 0 for A: and so on, one for each drive of the machine.
DWORD GetLogicalDrives();

// The type of the drive whose root is given as "C:" or "C:\".
UINT GetDriveTypeA(LPCSTR rootPathName);

}  // namespace win
