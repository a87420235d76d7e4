/*
 * Builds the scanner and about dialogs as in-memory templates that hold the same fields a compiled
 * dialog resource would carry. Item fills in one control's class, id, text, position, size and
 * style. Bitmap is a static item that names a bitmap resource by ordinal instead of by text.
 * Dialog sets the frame and a fixed 8-point font. Each public function starts from Dialog and
 * attaches its item list, in the order the controls are created.
 */
#include "ui/dialog_templates.h"

#include "platform/user32/winuser.h"
#include "ui/maker.h"
#include "ui/resource.h"

using namespace win;

namespace {

DialogItemTemplate Item(const char* className, int id, const char* text, short x, short y, short cx, short cy,
                        DWORD style)
{
    DialogItemTemplate item;
    item.className = className;
    item.id = id;
    item.text = text;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.style = style;
    return item;
}

DialogItemTemplate Bitmap(WORD bitmapId, short x, short y, short cx, short cy)
{
    // The id -1 marks a control that nothing looks up by id; the text stays empty because
    // textOrdinal, set below, names the bitmap to show.
    DialogItemTemplate item = Item("Static", -1, "", x, y, cx, cy, 0x5000000E);
    item.textOrdinal = bitmapId;
    return item;
}

DialogTemplate Dialog(DWORD style, DWORD exStyle, short cx, short cy, const char* caption)
{
    DialogTemplate dialog;
    dialog.style = style;
    dialog.exStyle = exStyle;
    dialog.cx = cx;
    dialog.cy = cy;
    dialog.caption = caption;
    // Item positions and sizes are in dialog units, which scale with this font, so changing the
    // font or its size moves every layout.
    dialog.pointSize = 8;
    dialog.weight = 0;
    dialog.italic = 0;
    dialog.charset = 1;
    dialog.faceName = "MS Sans Serif";
    return dialog;
}

}  // namespace

DialogTemplate ScannerDialogTemplate()
{
    DialogTemplate dialog = Dialog(0x90C800C0, 0x00040000, 310, 170, "VBS.LoveLetter Detection & Clean");
    // The -1 items are labels, and the two statics one unit high at y 37 and 80 are lines;
    // IDC_RESULTS, IDC_STATUS and IDC_LINK are the ids other code can reach these items by.
    dialog.items = {
        Item("Button", IDOK, "&Scan", 253, 7, 50, 14, 0x50010001),
        Item("Button", IDCANCEL, "&Exit", 253, 23, 50, 14, 0x50010000),
        Item("Static", -1,
             "Detects and removes: VBS.LoveLetter.A, VBS.LoveLetter.B, VBS.LoveLetter.C, "
             "VBS.LoveLetter.D, VBS.LoveLetter.E",
             7, 8, 182, 24, 0x50020000),
        Item("SysListView32", IDC_RESULTS, "List1", 7, 100, 296, 63, 0x50810001),
        Item("Static", IDC_STATUS, "Static", 7, 87, 241, 8, 0x50020000),
        Item("Static", -1, "For a complete protection against viruses please download Trevasco from:", 7, 44, 186, 16,
             0x50020000),
        Item("Static", -1, "", 7, 37, 219, 1, 0x50000010),
        Item("Static", -1, "", 7, 80, 219, 1, 0x50000010),
        Item("Static", IDC_LINK, MAKER_HOST_NAME, 7, 65, 215, 8, 0x50020000),
        Bitmap(IDB_MISSING_LOGO, 253, 84, 50, 13),
    };
    return dialog;
}

DialogTemplate AboutDialogTemplate()
{
    // The about dialog uses the same font through Dialog, and its IDC_LINK item shows
    // MAKER_WEB_ADDRESS where the scanner dialog shows MAKER_HOST_NAME.
    DialogTemplate dialog = Dialog(0x80C800C0, 0, 235, 55, "About Vantrel");
    dialog.items = {
        Item("Static", -1, "VBS.LoveLetter Detection & Clean", 17, 10, 149, 8, 0x50020080),
        Item("Static", -1, MAKER_COPYRIGHT, 17, 21, 149, 8, 0x50020000),
        Item("Button", IDOK, "OK", 178, 7, 50, 14, 0x50030001),
        Bitmap(IDB_TREVASCO_LOGO, 178, 35, 50, 13),
        Item("Static", IDC_LINK, MAKER_WEB_ADDRESS, 17, 32, 149, 8, 0x50020000),
    };
    return dialog;
}
