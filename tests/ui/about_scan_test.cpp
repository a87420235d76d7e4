/*
 * Checks that a scan started from the main dialog keeps running while the About box is open, that
 * its verdict box appears over the About box, and that dismissing the verdict leaves About open.
 * The first step clicks Scan and posts the About command. The second runs inside the About box's
 * loop and pumps messages itself so the scan and awaitVerdict can go on. awaitVerdict reposts
 * itself until the verdict becomes active, then records what the main dialog shows and presses
 * Enter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/user32/commctrl.h"
#include "platform/user32/thread_call.h"
#include "tests/support/deadline.h"
#include "tests/support/input.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/about_steps.h"

using namespace win;

namespace {

constexpr UINT ABOUT_COMMAND = 16;
constexpr int STATUS_ID = 1001;
constexpr int RESULTS_ID = 1000;

TEST(AboutBoxDuringScan, TheScanRunsOnToItsVerdictWhileTheBoxIsOpen)
{
    TempMachine machine{"winxp"};
    const std::filesystem::path infected = machine.WriteFile("docs/LOVE-LETTER-FOR-YOU.TXT.vbs", InfectedBytes());

    CSteppedScannerDlg dlg;
    HWND about = nullptr;
    bool verdictOverTheBox = false;
    std::string status;
    LRESULT rows = 0;

    bool verdictDismissed = false;

    // Runs in whatever loop is running until the scan's verdict box shows,
    // then reads the main dialog and dismisses the box.
    Deadline verdictDeadline("the verdict box over the About box");
    // Reposted every 5 ms while About is still active; once another window is active, or the
    // deadline passes, it reads the dialog once and dismisses with Enter.
    std::function<void()> awaitVerdict = [&] {
        HWND active = GetActiveWindow();
        if (active == about && !verdictDeadline.Passed()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            PostCall(dlg.m_hWnd, [&] { awaitVerdict(); });
            return;
        }
        // Three things must hold at once: the active window is not About, its caption is
        // "Information", and About still exists.
        verdictOverTheBox = active != about && WindowText(active) == "Information" && IsWindow(about);
        status = WindowText(GetDlgItem(dlg.m_hWnd, STATUS_ID));
        rows = SendMessageA(GetDlgItem(dlg.m_hWnd, RESULTS_ID), LVM_GETITEMCOUNT, 0, 0);
        PressKey(VK_RETURN);
        verdictDismissed = true;
    };

    dlg.m_steps = {
        [&] {
            ClickItem(dlg.m_hWnd, IDOK);
            // Posted, so the About command is handled only after the click's own handling has
            // returned.
            PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, ABOUT_COMMAND, 0);
        },
        // Runs in the box's loop, taking its messages until the verdict is gone.
        [&] {
            about = GetActiveWindow();
            ASSERT_EQ(WindowText(about), "About Vantrel");
            PostCall(dlg.m_hWnd, [&] { awaitVerdict(); });
            Deadline dismissed("the verdict box to be dismissed");
            // The step blocks the box's loop, so it dispatches messages itself; it stops once the
            // verdict is dismissed and About is active again, or when the deadline passes.
            while (!(verdictDismissed && GetActiveWindow() == about) && !dismissed.Passed()) {
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(GetActiveWindow(), about) << "the box stays open after the verdict";
            PressKey(VK_ESCAPE);
        },
        [&] { EXPECT_FALSE(IsWindow(about)); },
    };
    dlg.Run();

    EXPECT_TRUE(verdictOverTheBox);
    EXPECT_EQ(status, "System scan complete");
    EXPECT_EQ(rows, 2) << "the infected file's two rows";
    EXPECT_FALSE(std::filesystem::exists(infected));
}

}  // namespace
