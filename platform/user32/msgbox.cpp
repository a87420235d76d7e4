// The message box: a small modal dialog with an icon, the text and its buttons.
#include <algorithm>

#include "platform/base/call_boundary.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"

namespace win::user {
namespace {

// Control id of the icon's static; WM_INITDIALOG finds that control by this id to hand it the icon
// through STM_SETICON.
constexpr int ICON_ID = 20;
constexpr int TEXT_ID = 0xFFFF;

// Lives on MessageBoxA's stack for the whole DialogBoxIndirectParamA call. It arrives as the
// lParam of WM_INITDIALOG and is then kept in the dialog's GWLP_USERDATA so that later messages
// can read the box type.
struct BoxInfo {
    UINT type;
    HICON icon;
};

INT_PTR MessageBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Before WM_INITDIALOG has stored the pointer, this read yields whatever GWLP_USERDATA held,
    // so only the WM_COMMAND branch uses info.
    auto* info = reinterpret_cast<BoxInfo*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        user::Find(dialog)->alert = true;
        auto* created = reinterpret_cast<BoxInfo*>(lParam);
        if (created->icon)
            SendMessageA(GetDlgItem(dialog, ICON_ID), STM_SETICON, reinterpret_cast<WPARAM>(created->icon), 0);
        // A Yes/No box greys SC_CLOSE in its system menu. DrawCaption reads the same menu state,
        // so the caption's close glyph is drawn greyed as well.
        if ((created->type & MB_TYPEMASK) == MB_YESNO)
            EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_GRAYED);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        bool yesNo = (info->type & MB_TYPEMASK) == MB_YESNO;
        // IDCANCEL comes from Esc or the close command, and it is swallowed here, so a Yes/No box
        // ends only through IDYES or IDNO.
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

// The size of text broken into lines no wider than maxWidth, as the static control breaks it.
SIZE WrappedTextSize(HFONT font, const std::string& text, int maxWidth)
{
    HDC dc = gdi::CreateMeasuringDC();
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT extent{0, 0, maxWidth, 0};
    // DT_CALCRECT draws nothing. It keeps maxWidth as the wrapping limit and sets the right and
    // bottom of extent to the space the wrapped text needs.
    DrawTextA(dc, text.c_str(), -1, &extent, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    gdi::DeleteDC(dc);
    return SIZE{extent.right - extent.left, extent.bottom - extent.top};
}

// Maps the MB_ICON bits to a stock icon name. Null means no icon control, no icon width and no
// beep.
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
        DialogTemplate box;
        box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
        box.caption = caption ? caption : "Error";
        box.faceName = "MS Shell Dlg";
        std::string body = text ? text : "";

        // The layout below is in pixels of a font whose dialog units are 6 by 13; the box's
        // own font scales it to the screen. The text is measured in that font, broken into
        // lines no wider than keeps the box within 5/8 of the screen's width.
        HFONT font = CreateTemplateFont(box);
        SIZE units = DialogBaseUnits(font);
        SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        RECT frame = FrameInsets(box.style, box.exStyle);
        auto toLayout = [&](int pixels, bool vertical) {
            // The unit is floored at 1 to avoid dividing by zero. For example, with units.cx 8,
            // 100 screen pixels become (600 + 7) / 8 = 75 layout pixels (rounded up). toScreen
            // turns that back into 75 * 8 / 6 = 100.
            int unit = std::max<int>(vertical ? units.cy : units.cx, 1);
            return (pixels * (vertical ? 13 : 6) + unit - 1) / unit;
        };
        auto toScreen = [&](int layout, bool vertical) {
            return layout * (vertical ? units.cy : units.cx) / (vertical ? 13 : 6);
        };

        bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
        LPCSTR iconName = IconFor(type);
        // A 32-pixel icon plus a 12-pixel gap before the text.
        int iconWidth = iconName ? 32 + 12 : 0;
        int buttons = yesNo ? 2 : 1;
        // Buttons are 75 wide with 6 between them, so a Yes/No pair takes 156.
        int buttonsWidth = buttons * 75 + (buttons - 1) * 6;
        // Two pixels of each bound are kept for the rounding into dialog units.
        int widest = toLayout(screen.cx * 5 / 8 - frame.left - frame.right, false) - iconWidth - 30 - 2;
        SIZE measured = WrappedTextSize(font, body, toScreen(std::max(widest, 1), false));
        DeleteObject(font);
        int textWidth = toLayout(measured.cx, false);
        // Reserves the fixed vertical layout: a 12 top margin, a 14 gap, a 23 button row and a 10
        // bottom margin.
        int tallest = toLayout(screen.cy - frame.top - frame.bottom, true) - (12 + 14 + 23 + 10) - 2;
        // Text taller than the screen allows is cut to the space left, which is never less than
        // 13.
        int textHeight = std::min(toLayout(measured.cy, true), std::max(tallest, 13));
        // The client is wide enough for the margins around icon and text, or for the buttons with
        // 12 on each side, whichever is larger.
        int clientWidth = std::max(textWidth + iconWidth + 30, buttonsWidth + 24);
        int bodyHeight = std::max(textHeight, iconName ? 32 : 0);
        int clientHeight = 12 + bodyHeight + 14 + 23 + 10;
        // Converts layout pixels to dialog units at 4 by 8 units per 6 by 13 cell, rounding to
        // nearest. For example, a 75-wide button gives (300 + 3) / 6 = 50 and a 23-high one gives
        // (184 + 6) / 13 = 14.
        auto du = [&](int pixels, bool vertical) {
            return short((pixels * (vertical ? 8 : 4) + (vertical ? 6 : 3)) / (vertical ? 13 : 6));
        };

        box.cx = du(clientWidth, false);
        box.cy = du(clientHeight, true);
        if (iconName)
            box.items.push_back({"Static", ICON_ID, "", 0, du(12, false), du(12, true), du(32, false), du(32, true),
                                 WS_CHILD | WS_VISIBLE | SS_ICON, 0});
        // Centres the text vertically against the icon when the icon is the taller of the two.
        int textTop = 12 + (bodyHeight - textHeight) / 2;
        box.items.push_back({"Static", TEXT_ID, body, 0, du(12 + iconWidth, false), du(textTop, true),
                             du(textWidth + 8, false), du(textHeight + 2, true), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                             0});
        // The button row is centred across the client and sits 10 above the bottom edge.
        int x = (clientWidth - buttonsWidth) / 2, y = clientHeight - 10 - 23;
        auto addButton = [&](int id, const char* label, bool isDefault) {
            box.items.push_back({"Button", id, label, 0, du(x, false), du(y, true), du(75, false), du(23, true),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                 0});
            // Each button moves the next one right by its 75 width plus the 6 gap.
            x += 81;
        };
        bool secondDefault = (type & MB_DEFMASK) == MB_DEFBUTTON2;
        if (yesNo) {
            addButton(IDYES, "&Yes", !secondDefault);
            addButton(IDNO, "&No", secondDefault);
        } else {
            addButton(IDOK, "OK", true);
        }
        // The buttons keep their positions, but with MB_DEFBUTTON2 the No item comes before the
        // Yes item in the template's order.
        if (yesNo && secondDefault)
            std::swap(box.items[box.items.size() - 2], box.items.back());
        // The icon is loaded outside the template and destroyed after the dialog returns; the
        // static control only borrows it.
        BoxInfo info{type, iconName ? LoadIconA(nullptr, iconName) : nullptr};
        if (iconName)
            MessageBeep(type & MB_ICONMASK);
        INT_PTR answer = DialogBoxIndirectParamA(nullptr, &box, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&info));
        if (info.icon)
            DestroyIcon(info.icon);
        // A negative result from DialogBoxIndirectParamA is reported as 0.
        return answer < 0 ? 0 : int(answer);
    });
}

}  // namespace win
