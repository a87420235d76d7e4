// A message box breaks its text into lines: the box stays within 5/8 of the
// screen's width and within the screen, and every character of the text shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/display/display.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/dialog_templates.h"
#include "tests/support/input.h"

using namespace win;

namespace {

// The id under which GetDlgItem finds the box's text control.
constexpr int TEXT_ID = 0xFFFF;

// What a shown box looks like.
struct BoxSeen {
    RECT box{};
    std::string text;
    RECT textClient{};
    // Compared with textClient.bottom: a larger value means the control is too short for its text.
    int wrappedHeight = 0;  // the text broken at the text control's width
};

// Set by ShowBox and called by OwnerProc once the owner dialog's loop runs.
thread_local std::function<void(HWND)> t_script;

INT_PTR OwnerProc(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        // Posted so the script runs in the owner's modal loop, after WM_INITDIALOG has returned.
        PostCall(dialog, [dialog] { t_script(dialog); });
        return TRUE;
    }
    return FALSE;
}

int WrappedHeight(HWND control, const std::string& text, int width)
{
    HDC dc = gdi::CreateMeasuringDC();
    // Measured with the control's own font so the height matches what the control draws; the old
    // object goes back before the DC is deleted.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT extent{0, 0, width, 0};
    // DT_CALCRECT only sets extent's bottom for the given width; nothing is drawn.
    DrawTextA(dc, text.c_str(), -1, &extent, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    gdi::DeleteDC(dc);
    return extent.bottom - extent.top;
}

// Shows text in a box of type over a small dialog, saves its picture as png and describes it.
BoxSeen ShowBox(const std::string& text, UINT type, const std::string& png)
{
    display::UseHeadless();
    BoxSeen seen;
    t_script = [&](HWND owner) {
        // Posted before MessageBoxA, so it runs inside the box's own loop, when the box is the
        // active window.
        PostCall(owner, [&, owner] {
            HWND box = GetActiveWindow();
            HWND label = GetDlgItem(box, TEXT_ID);
            GetWindowRect(box, &seen.box);
            // Holds up to 4095 characters; the longest case here, 200 lines of 7, is 1400.
            char buffer[4096] = {};
            GetWindowTextA(label, buffer, sizeof buffer);
            seen.text = buffer;
            GetClientRect(label, &seen.textClient);
            seen.wrappedHeight = WrappedHeight(label, text, seen.textClient.right);
            std::filesystem::create_directories(ORVANE_ARTEFACTS);
            EXPECT_TRUE(display::RenderWindowToPng(box, ORVANE_ARTEFACTS "/" + png));
            // Enter ends the box, MessageBoxA returns, and the owner is ended right after.
            PostKey(box, VK_RETURN);
        });
        MessageBoxA(owner, text.c_str(), "Error", type);
        EndDialog(owner, 0);
    };
    DialogTemplate owner = CaptionedDialog("Owner", 200, 100, {});
    DialogBoxIndirectParamA(nullptr, &owner, nullptr, OwnerProc, 0);
    return seen;
}

std::string Repeated(const std::string& piece, int times)
{
    std::string whole;
    // A count of zero or less gives an empty string.
    for (int i = 0; i < times; ++i)
        whole += piece;
    return whole;
}

}  // namespace

TEST(MessageBoxLayout, LongTextsWrapWithinTheScreen)
{
    SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    struct Case {
        const char* name;
        std::string text;
        UINT type;
        bool tallerThanScreen;
    } cases[] = {
        {"a long path, one word", "Cannot open the machine at C:\\" + Repeated("very-long-folder-name\\", 60) + "end",
         MB_OK | MB_ICONHAND, false},
        {"a long sentence", Repeated("The registry could not be repaired because another program holds it open. ", 12),
         MB_OK | MB_ICONEXCLAMATION, false},
        {"lines of their own", "First line\nSecond line, " + Repeated("longer ", 40) + "\nThird", MB_YESNO, false},
        {"more lines than the screen holds", Repeated("A line\n", 200), MB_OK, true},
    };
    for (const Case& c : cases) {
        // Files are named by the case's index: msgbox_0.png, msgbox_1.png and so on.
        std::string png = std::string("msgbox_") + std::to_string(&c - cases) + ".png";
        BoxSeen seen = ShowBox(c.text, c.type, png);
        EXPECT_EQ(seen.text, c.text) << c.name;
        // Integer arithmetic: on a screen 1024 wide the limit is 640.
        EXPECT_LE(seen.box.right - seen.box.left, screen.cx * 5 / 8) << c.name;
        EXPECT_GE(seen.box.left, 0) << c.name;
        EXPECT_GE(seen.box.top, 0) << c.name;
        EXPECT_LE(seen.box.right, screen.cx) << c.name;
        EXPECT_LE(seen.box.bottom, screen.cy) << c.name;
        // A text taller than the screen cannot fit a box kept within the screen, so the cut-off
        // check is skipped.
        if (!c.tallerThanScreen) {
            EXPECT_LE(seen.wrappedHeight, seen.textClient.bottom) << c.name << ": the text is cut off";
        }
    }
}

TEST(MessageBoxLayout, ShortTextsKeepTheirSize)
{
    BoxSeen seen = ShowBox("Are you sure you want to exit ?", MB_YESNO | MB_ICONEXCLAMATION, "msgbox_short.png");
    // A one-line question keeps a box no wider than 300 and shorter than 140.
    EXPECT_LE(seen.box.right - seen.box.left, 300);
    EXPECT_LT(seen.box.bottom - seen.box.top, 140);
    EXPECT_LE(seen.wrappedHeight, seen.textClient.bottom);
}
