// Basic types, handles and status codes shared by every platform library.
#pragma once

#include <cstdint>

#ifndef TRUE
// Defined only when no earlier header has defined it, so this header can be included alongside
// others that do; 1 and 0 are the values a BOOL (an int) holds.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace win {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using REGSAM = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPBYTE = BYTE*;
using HANDLE = void*;

// Each handle kind becomes a pointer to a struct of its own, so handles of different kinds never
// convert into one another implicitly, yet each stays pointer-sized and may be null; the macro is
// removed right after use.
#define ORVANE_DECLARE_HANDLE(name) \
    struct name##__ {               \
        int unused;                 \
    };                              \
    using name = name##__*

// Only pointer identity matters for these handles: the struct's member is never read.
ORVANE_DECLARE_HANDLE(HKEY);
ORVANE_DECLARE_HANDLE(HWND);
ORVANE_DECLARE_HANDLE(HINSTANCE);
ORVANE_DECLARE_HANDLE(HICON);
ORVANE_DECLARE_HANDLE(HFONT);
ORVANE_DECLARE_HANDLE(HBRUSH);
ORVANE_DECLARE_HANDLE(HBITMAP);
ORVANE_DECLARE_HANDLE(HDC);
ORVANE_DECLARE_HANDLE(HMENU);

#undef ORVANE_DECLARE_HANDLE

using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void*;

// All coordinates and sizes are 32-bit signed values, whatever the platform's long is.
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// A rectangle as its four edges, each a signed 32-bit coordinate.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// An unsigned constant, so comparisons with sizes need no casts.
constexpr unsigned MAX_PATH = 260;

// ERROR_SUCCESS, zero, is the only status that means no failure; every other code here is a
// distinct nonzero LONG, the kind of value kept as a thread's last error.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_BAD_FORMAT = 11;
constexpr LONG ERROR_WRITE_PROTECT = 19;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_LOCK_VIOLATION = 33;
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_DEV_NOT_EXIST = 55;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_BUSY = 170;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
constexpr LONG ERROR_BAD_FILE_TYPE = 222;
constexpr LONG ERROR_FILE_TOO_LARGE = 223;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_DIRECTORY = 267;
constexpr LONG ERROR_FILE_INVALID = 1006;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr LONG ERROR_IO_DEVICE = 1117;
constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;
constexpr LONG ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr LONG ERROR_FILE_READ_ONLY = 6009;

}  // namespace win
