/*
 * Builds dialog and push button templates in code; CaptionedDialog fixes the frame style around
 * the given items, and every PushButton is 50 by 14.
 */
#include "tests/support/dialog_templates.h"

#include "platform/user32/winuser.h"

using namespace win;

DialogTemplate CaptionedDialog(const std::string& caption, short cx, short cy, std::vector<DialogItemTemplate> items)
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    t.items = std::move(items);
    return t;
}

DialogItemTemplate PushButton(int id, const std::string& text, short x, short y, bool isDefault)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    return {"Button", id, text, 0, x, y, 50, 14, style, 0};
}
