// The window classes that the system knows by name.
#include <strings.h>
#include <cstring>

#include "platform/user32/internal.h"

namespace win::user {

// Maps a class name to its procedure regardless of case, so "button" and "BUTTON" both find
// ButtonProc; an unknown name gives nullptr.
WNDPROC ClassProc(const std::string& className)
{
    // The table is built once, as a function-local static.
    static const struct {
        const char* name;
        WNDPROC proc;
    } CLASSES[] = {
        {"#32770", DialogClassProc},
        {"Static", StaticProc},
        {"Button", ButtonProc},
        {"SysListView32", ListViewProc},
        {"tooltips_class32", ToolTipProc},
        {"#32768", MenuWindowProc},
    };
    for (const auto& entry : CLASSES)
        if (strcasecmp(entry.name, className.c_str()) == 0)
            return entry.proc;
    return nullptr;
}

}  // namespace win::user
