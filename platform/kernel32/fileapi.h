// Files and drives: deletion and deferred deletion of an examined file,
// short paths, the drive mask and drive types.
#pragma once

#include "platform/base/windef.h"

namespace win {

namespace paths {
struct Entry;
}

constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// Deletes the file that a scan examined, handed over as its entry (see
// paths::DeleteExamined); FALSE with the last error saying why it stays.
BOOL DeleteFileA(const paths::Entry& examined);

// With no new name and MOVEFILE_DELAY_UNTIL_REBOOT: has the examined file
// deleted at the next start (see paths::DeferDeletionOfExamined). Anything
// else is ERROR_INVALID_PARAMETER. FALSE with the last error on failure.
BOOL MoveFileExA(const paths::Entry& examined, LPCSTR lpNewFileName, DWORD dwFlags);

// The short (8.3) form of the path of an existing file or directory: its
// length without the terminator, the size needed with the terminator when
// the buffer is too small, 0 when the path cannot be found.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferSize);

// Bit 0 for A: and so on, one for each drive of the machine.
DWORD GetLogicalDrives();

// The type of the drive whose root is given as "C:" or "C:\".
UINT GetDriveTypeA(LPCSTR rootPathName);

}  // namespace win
