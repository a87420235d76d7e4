// The message box: a small modal dialog with an icon, the text and its buttons.
#include <algorithm>
#include <sstream>

#include "platform/base/call_boundary.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"

namespace win::user {
namespace {

constexpr int ICON_ID = 20;
constexpr int TEXT_ID = 0xFFFF;

struct BoxInfo {
    UINT type;
    HICON icon;
};

INT_PTR MessageBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* info = reinterpret_cast<BoxInfo*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        user::Find(dialog)->alert = true;
        auto* created = reinterpret_cast<BoxInfo*>(lParam);
        if (created->icon)
            SendMessageA(GetDlgItem(dialog, ICON_ID), STM_SETICON, reinterpret_cast<WPARAM>(created->icon), 0);
        if ((created->type & MB_TYPEMASK) == MB_YESNO)
            EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_GRAYED);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        bool yesNo = (info->type & MB_TYPEMASK) == MB_YESNO;
        if (id == IDCANCEL && yesNo)
            return TRUE;  // a Yes/No box has no way out but its buttons
        if (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO)
            EndDialog(dialog, id == IDCANCEL && !GetDlgItem(dialog, IDCANCEL) ? IDOK : id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

LPCSTR IconFor(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return nullptr;
    }
}

}  // namespace
}  // namespace win::user

namespace win {

using namespace user;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    return CallBoundary(0, [&]() -> int {
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        SIZE units{6, 13};  // dialog units of the box font, close enough for the layout below
        std::string body = text ? text : "";
        int textWidth = 0, lines = 0;
        std::istringstream stream(body);
        for (std::string line; std::getline(stream, line); ++lines)
            textWidth = std::max<int>(textWidth, gdi::MeasureText(font, line).cx);
        lines = std::max(lines, 1);
        // The layout below is in pixels at 96 dpi; the box's font scales it to the screen's.
        textWidth = (textWidth * 96 + gdi::ScreenDpi() - 1) / gdi::ScreenDpi();

        bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
        LPCSTR iconName = IconFor(type);
        int iconWidth = iconName ? 32 + 12 : 0;
        int buttons = yesNo ? 2 : 1;
        int buttonsWidth = buttons * 75 + (buttons - 1) * 6;
        int clientWidth = std::max(textWidth + iconWidth + 30, buttonsWidth + 24);
        int textHeight = std::max(lines * 13, iconName ? 32 : 0);
        int clientHeight = 12 + textHeight + 14 + 23 + 10;
        auto du = [&](int pixels, bool vertical) {
            return short((pixels * (vertical ? 8 : 4) + (vertical ? units.cy : units.cx) / 2) /
                         (vertical ? units.cy : units.cx));
        };

        DialogTemplate box;
        box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
        box.cx = du(clientWidth, false);
        box.cy = du(clientHeight, true);
        box.caption = caption ? caption : "Error";
        box.faceName = "MS Shell Dlg";
        if (iconName)
            box.items.push_back({"Static", ICON_ID, "", 0, du(12, false), du(12, true), du(32, false), du(32, true),
                                 WS_CHILD | WS_VISIBLE | SS_ICON, 0});
        int textTop = 12 + (textHeight - lines * 13) / 2;
        box.items.push_back({"Static", TEXT_ID, body, 0, du(12 + iconWidth, false), du(textTop, true),
                             du(textWidth + 8, false), du(lines * 13 + 2, true), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                             0});
        int x = (clientWidth - buttonsWidth) / 2, y = clientHeight - 10 - 23;
        auto addButton = [&](int id, const char* label, bool isDefault) {
            box.items.push_back({"Button", id, label, 0, du(x, false), du(y, true), du(75, false), du(23, true),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                 0});
            x += 81;
        };
        bool secondDefault = (type & MB_DEFMASK) == MB_DEFBUTTON2;
        if (yesNo) {
            addButton(IDYES, "&Yes", !secondDefault);
            addButton(IDNO, "&No", secondDefault);
        } else {
            addButton(IDOK, "OK", true);
        }
        if (yesNo && secondDefault)
            std::swap(box.items[box.items.size() - 2], box.items.back());
        BoxInfo info{type, iconName ? LoadIconA(nullptr, iconName) : nullptr};
        if (iconName)
            MessageBeep(type & MB_ICONMASK);
        INT_PTR answer = DialogBoxIndirectParamA(nullptr, &box, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&info));
        if (info.icon)
            DestroyIcon(info.icon);
        return answer < 0 ? 0 : int(answer);
    });
}

}  // namespace win
