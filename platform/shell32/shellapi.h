// The shell: opening an address with the desktop's opener.
#pragma once

#include "platform/base/windef.h"

namespace win {

// Results of ShellExecuteA at or below 32.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_SHARE = 26;
constexpr int SE_ERR_ASSOCINCOMPLETE = 27;
constexpr int SE_ERR_DDETIMEOUT = 28;
constexpr int SE_ERR_DDEFAIL = 29;
constexpr int SE_ERR_DDEBUSY = 30;
constexpr int SE_ERR_NOASSOC = 31;
constexpr int SE_ERR_DLLNOTFOUND = 32;

// Opens file (an address) with the verb "open" through xdg-open and waits
// for the opener's answer. Greater than 32 when it opened the address,
// an SE_ERR_* code otherwise. An address that begins with "www." is opened
// as "http://www...". params and dir are not used; there is no window to show.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir, int show);

}  // namespace win
