// Platform types that the framework's public names are written in.
#pragma once

#include "platform/base/windef.h"

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::HANDLE;
using win::INT_PTR;
using win::LONG;
using win::LPARAM;
using win::LPCSTR;
using win::LPSTR;
using win::LPVOID;
using win::LRESULT;
using win::UINT;
using win::UINT_PTR;
using win::WORD;
using win::WPARAM;
using win::COLORREF;
using win::HBRUSH;
using win::HCURSOR;
using win::HDC;
using win::HFONT;
using win::HGDIOBJ;
using win::HICON;
using win::HINSTANCE;
using win::HMENU;
using win::HWND;

// The program is built for the ANSI character set.
using TCHAR = char;
using LPTSTR = char*;
using LPCTSTR = const char*;
