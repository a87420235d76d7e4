/*
 * Checks the main dialog's system menu and link, then opens the About box through system commands
 * and checks its placement, owner, menu and link. It also checks that each way of closing the box
 * closes only the box. Every test runs a CSteppedScannerDlg whose steps post a command, inspect
 * the windows from inside the box's own loop, and close it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/hyper_link.h"
#include "tests/support/input.h"
#include "tests/ui/about_steps.h"
#include "ui/maker.h"

using namespace win;

namespace {

constexpr UINT ABOUT_COMMAND = 16;
constexpr int LINK_ID = 1002;

// The text of the system menu entry at position.
std::string MenuText(HMENU menu, int position)
{
    // Starts empty so a failed lookup gives ""; longer entries are cut to 255 characters.
    char text[256] = "";
    GetMenuStringA(menu, UINT(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// The dialog item id as a bound hyperlink, or nullptr.
CHyperLink* LinkOf(HWND dialog)
{
    // FromHandlePermanent yields only a window object permanently attached to the handle, so a
    // plain control with no bound class gives nullptr here.
    CWnd* item = CWnd::FromHandlePermanent(GetDlgItem(dialog, LINK_ID));
    return item != nullptr && item->IsKindOf(RUNTIME_CLASS(CHyperLink)) ? static_cast<CHyperLink*>(item) : nullptr;
}

bool IsUnderlined(CWnd* wnd)
{
    LOGFONT lf{};
    // Underlined means lfUnderline is exactly 1; a control with no font set counts as not
    // underlined.
    return wnd->GetFont() != nullptr && wnd->GetFont()->GetLogFont(&lf) != 0 && lf.lfUnderline == 1;
}

TEST(AboutBox, MainDialogsSystemMenuEndsWithASeparatorAndTheAboutEntry)
{
    CSteppedScannerDlg dlg;
    dlg.m_steps = {[&] {
        HMENU menu = GetSystemMenu(dlg.m_hWnd, FALSE);
        const int count = GetMenuItemCount(menu);
        ASSERT_GT(count, 2) << "the platform's own entries come first";
        // The last two positions must be the separator, then the About entry, and no earlier entry
        // may carry the About command id.
        EXPECT_TRUE(GetMenuState(menu, UINT(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
        EXPECT_EQ(GetMenuItemID(menu, count - 1), ABOUT_COMMAND);
        EXPECT_EQ(MenuText(menu, count - 1), "&About Orvane...");
        for (int i = 0; i < count - 2; ++i)
            EXPECT_NE(GetMenuItemID(menu, i), ABOUT_COMMAND);

        CHyperLink* link = LinkOf(dlg.m_hWnd);
        ASSERT_NE(link, nullptr) << "the main dialog's label is a live link";
        EXPECT_EQ(WindowText(link->m_hWnd), MAKER_HOST_NAME);
        EXPECT_TRUE(IsUnderlined(link));
    }};
    dlg.Run();
}

TEST(AboutBox, AboutCommandsOpenTheBoxCentredOverTheDisabledMainDialogAndEachWayOfClosingItClosesOnlyIt)
{
    // Commands 16, 23 and 31 each open the box in these cases; the close box case sends SC_CLOSE
    // to the box itself.
    struct Case {
        const char* name;
        UINT command;
        std::function<void(HWND about)> close;
    } cases[] = {
        {"OK button", 16, [](HWND about) { ClickItem(about, IDOK); }},
        {"Enter", 23, [](HWND) { PressKey(VK_RETURN); }},
        {"Escape", 31, [](HWND) { PressKey(VK_ESCAPE); }},
        {"close box", 16, [](HWND about) { PostMessageA(about, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSteppedScannerDlg dlg;
        HWND about = nullptr;
        dlg.m_steps = {
            [&] { PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, c.command, 0); },
            // Runs in the box's own loop.
            [&] {
                about = GetActiveWindow();
                ASSERT_NE(about, dlg.m_hWnd) << "the box is open";
                EXPECT_EQ(WindowText(about), "About Vantrel");
                EXPECT_EQ(GetWindow(about, GW_OWNER), dlg.m_hWnd);
                EXPECT_FALSE(IsWindowEnabled(dlg.m_hWnd)) << "the main dialog takes no input";

                RECT main, box;
                GetWindowRect(dlg.m_hWnd, &main);
                GetWindowRect(about, &box);
                // Centred means equal margins: with main left 100, right 500 and a box 200 wide,
                // left must be (100 + 500 - 200) / 2 = 200, 100 from each side; integer division.
                EXPECT_EQ(box.left, (main.left + main.right - (box.right - box.left)) / 2);
                EXPECT_EQ(box.top, (main.top + main.bottom - (box.bottom - box.top)) / 2);

                HMENU menu = GetSystemMenu(about, FALSE);
                // The box's own system menu must not offer About again.
                for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                    EXPECT_NE(GetMenuItemID(menu, i), ABOUT_COMMAND);
                    EXPECT_NE(MenuText(menu, i), "&About Orvane...");
                }

                CHyperLink* link = LinkOf(about);
                ASSERT_NE(link, nullptr) << "the box's label is a live link";
                EXPECT_EQ(WindowText(link->m_hWnd), MAKER_WEB_ADDRESS);
                EXPECT_TRUE(IsUnderlined(link));

                c.close(about);
            },
            [] {},  // the close box's command arrives as a message of its own
            [&] {
                EXPECT_FALSE(IsWindow(about));
                EXPECT_TRUE(IsWindowEnabled(dlg.m_hWnd));
                // The main dialog being active again shows that closing the box raised no further
                // question.
                EXPECT_EQ(GetActiveWindow(), dlg.m_hWnd) << "no exit question or other box follows";
            },
        };
        dlg.Run();
        // Catches a run where the second step never ran.
        EXPECT_NE(about, nullptr);
    }
}

TEST(AboutBox, OtherSystemCommandsNeverOpenTheBox)
{
    // Neither 15 nor 32 nor the standard size, move, maximize and restore commands may open the
    // box.
    for (UINT command : {15u, 32u, SC_SIZE, SC_MOVE, SC_MAXIMIZE, SC_RESTORE}) {
        SCOPED_TRACE(command);
        CSteppedScannerDlg dlg;
        dlg.m_steps = {
            [&] { PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, command, 0); },
            [&] {
                EXPECT_EQ(GetActiveWindow(), dlg.m_hWnd);
                EXPECT_TRUE(IsWindowEnabled(dlg.m_hWnd));
                // Move holds the keyboard until Escape puts the dialog back.
                if (command == SC_MOVE)
                    PressKey(VK_ESCAPE);
            },
        };
        dlg.Run();
    }
}

}  // namespace
