// A dialog template held as data: the window and its controls, in dialog units.
#pragma once

#include <string>
#include <vector>

#include "platform/base/windef.h"

namespace win {

struct DialogItemTemplate {
    std::string className;  // "Button", "Static", "SysListView32"...
    int id = -1;
    std::string text;
    WORD textOrdinal = 0;  // non-zero: the text is this resource id (an SS_BITMAP's bitmap)
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    std::string caption;
    WORD pointSize = 8;  // used when style has DS_SETFONT
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 1;
    std::string faceName = "MS Sans Serif";
    std::vector<DialogItemTemplate> items;
};

using DLGTEMPLATE = DialogTemplate;
using LPCDLGTEMPLATEA = const DLGTEMPLATE*;

}  // namespace win
