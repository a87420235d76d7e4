// The Windows directory and the platform version.
#pragma once

#include "platform/base/windef.h"

namespace win {

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// "C:\windows": its length without the terminator, or the size needed with
// the terminator when the buffer is too small.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

// Fills the version of the emulated Windows; dwOSVersionInfoSize must be
// sizeof(OSVERSIONINFOA).
BOOL GetVersionExA(OSVERSIONINFOA* versionInfo);

}  // namespace win
