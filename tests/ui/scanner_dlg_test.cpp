// The main dialog driven by messages, as a person would drive it: what it
// shows when it opens, Enter and Scan, every way out and its confirmation.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/deadline.h"
#include "tests/support/input.h"
#include "tests/support/temp_machine.h"
#include "tests/ui/dialog_probe.h"

using namespace win;

namespace {

// The exact text of the exit question, space before the question mark included; box texts are
// compared with it, and the Enter test answers No only when it sees this text.
const char* const ASK_EXIT = "Are you sure you want to exit ?";
const char* const CLEAN = "No virus found on your computer.";

// Each test gets a fresh "winxp" TempMachine as a member, so the machine exists for the whole test
// body and is removed afterwards; the headless program is prepared once, before the first test of
// the suite.
class ScannerDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareHeadlessProgram(); }
    TempMachine m_machine{"winxp"};
};

// Asks GetFocus inside a SendCall for the dialog window rather than on the test's own side,
// because focus is kept per thread's message queue; the handle comes back packed in the LRESULT
// and is cast back.
HWND FocusOn(HWND hwnd)
{
    return reinterpret_cast<HWND>(SendCall(hwnd, [] { return reinterpret_cast<LRESULT>(GetFocus()); }));
}

// The yellow of a warning sign: strong red and green, little blue.
bool IsYellow(std::uint32_t rgb)
{
    // The colour is packed as 0xRRGGBB, and each shift is done before its mask. For example
    // 0xFFD700 gives red 0xFF, green 0xD7 and blue 0x00, so it counts as yellow; white 0xFFFFFF
    // fails on its blue.
    return (rgb >> 16 & 0xFF) >= 0xC0 && (rgb >> 8 & 0xFF) >= 0xA0 && (rgb & 0xFF) <= 0x60;
}

// Everything is read while the dialog is up, inside RunWithDialog, and checked only after it has
// closed, so no EXPECT runs on the dialog's side.
TEST_F(ScannerDlgTest, OpensReadyToScan)
{
    // Defaulted equality lets a whole vector of columns be compared in one EXPECT_EQ.
    struct Column {
        std::string heading;
        int format;
        int width;
        bool operator==(const Column&) const = default;
    };
    CProbeScannerDlg dlg;
    std::vector<Column> columns;
    HWND focus = nullptr, scanButton = nullptr;
    std::string caption;
    HICON smallIcon = nullptr, bigIcon = nullptr, dragIcon = nullptr;
    DialogView view;
    RunWithDialog(dlg, [&] {
        HWND hwnd = dlg.m_hWnd;
        view = ViewOf(dlg, hwnd);
        SendCall(hwnd, [&] {
            // Up to three columns are asked for where two are expected, so an extra column would
            // show up as a third entry; LVM_GETCOLUMNA returns zero past the last column, which
            // ends the loop early.
            for (int i = 0; i < 3; i++) {
                char heading[64] = {};
                // The mask asks for the text, the format and the width; the text goes into
                // heading, at most 64 characters with its terminator.
                LVCOLUMNA column{LVCF_TEXT | LVCF_FMT | LVCF_WIDTH, 0, 0, heading, sizeof heading, 0, 0, 0};
                if (!SendMessageA(dlg.m_lstResults.m_hWnd, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)))
                    break;
                // Only the justification bits of the format are kept, so other format flags do not
                // break the comparison.
                columns.push_back({heading, column.fmt & LVCFMT_JUSTIFYMASK, column.cx});
            }
            focus = GetFocus();
            scanButton = dlg.m_btnScan.m_hWnd;
            char text[128] = {};
            GetWindowTextA(hwnd, text, sizeof text);
            caption = text;
            // The small icon, the big icon and the drag icon are each expected to be the dialog's
            // one m_hIcon.
            smallIcon = reinterpret_cast<HICON>(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0));
            bigIcon = reinterpret_cast<HICON>(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0));
            dragIcon = reinterpret_cast<HICON>(SendMessageA(hwnd, WM_QUERYDRAGICON, 0, 0));
            // SendCall needs an LRESULT back; the values themselves come out through the captured
            // variables.
            return LRESULT(0);
        });
    });

    // The status the probe saw when the dialog was first shown must already be the prompt.
    EXPECT_EQ(dlg.m_strStatusWhenShown, "Press Scan button to start scan") << "never the template's \"Static\"";
    DialogView expected{true, true, "Press Scan button to start scan", {}, true, true};
    EXPECT_EQ(view, expected);
    EXPECT_EQ(columns, (std::vector<Column>{{"Files", LVCFMT_LEFT, 300}, {"Status", LVCFMT_LEFT, 140}}));
    EXPECT_EQ(caption, "VBS.LoveLetter Detection & Clean");
    EXPECT_EQ(focus, scanButton) << "the first tab stop has the focus";
    ASSERT_NE(dlg.m_hIcon, nullptr);
    EXPECT_EQ(smallIcon, dlg.m_hIcon);
    EXPECT_EQ(bigIcon, dlg.m_hIcon);
    EXPECT_EQ(dragIcon, dlg.m_hIcon) << "WM_QUERYDRAGICON answers the icon";
    // A freshly opened dialog has no rows, no infections counted and its cancel flag clear.
    EXPECT_EQ(dlg.m_nRow, 0);
    EXPECT_EQ(dlg.m_scan.m_nInfected, 0);
    EXPECT_EQ(dlg.m_scan.m_bCancel, 0);
}

// This test has no fixture, so it prepares the headless program itself and makes one machine per
// version.
TEST(ScannerDlgPlatform, KindFollowsTheMachinesWindowsVersion)
{
    PrepareHeadlessProgram();
    struct Case {
        const char* version;
        short kind;
    };
    const Case cases[] = {
        {"win95", 1}, {"win98", 1}, {"winme", 1},  // Windows 95 family
        {"nt40", 2},  {"winxp", 2}, {"win10", 2},  // NT family
        {"win31", 0},                              // neither
    };
    // Each iteration makes its own machine, and that machine is gone before the next version's is
    // made; the dialog opens and closes with nothing done inside.
    for (const Case& c : cases) {
        TempMachine machine(c.version);
        CScannerDlg dlg;
        // The -1 is preset so that a kind the dialog never writes fails every case, the "win31"
        // case too, whose expected 0 could otherwise pass by default.
        dlg.m_scan.m_nPlatform = -1;
        RunWithDialog(dlg, [] {});
        EXPECT_EQ(dlg.m_scan.m_nPlatform, c.kind) << c.version;
    }
}

// Enter presses the focused push button, else the default one, Scan.
TEST_F(ScannerDlgTest, EnterPressesScanUnlessExitHasTheFocus)
{
    // The case names where the focus is, how to find that control in a dialog, and which box Enter
    // must bring up.
    struct Case {
        const char* focus;
        std::function<HWND(CScannerDlg&)> control;
        const char* boxText;
    };
    const Case cases[] = {
        {"Scan", [](CScannerDlg& d) { return d.m_btnScan.m_hWnd.load(); }, CLEAN},
        {"results list", [](CScannerDlg& d) { return d.m_lstResults.m_hWnd.load(); }, CLEAN},
        {"Exit", [](CScannerDlg& d) { return d.m_btnExit.m_hWnd.load(); }, ASK_EXIT},
    };
    for (const Case& c : cases) {
        // A fresh dialog per case, so one case's answer cannot leave state behind for the next.
        CProbeScannerDlg dlg;
        ShownBox box;
        RunWithDialog(dlg, [&] {
            HWND hwnd = dlg.m_hWnd;
            HWND control = c.control(dlg);
            // The focus is set through SendCall so that it lands in the dialog's own message
            // queue, where the posted key is read.
            SendCall(hwnd, [control] { return reinterpret_cast<LRESULT>(SetFocus(control)); });
            PostKey(control, VK_RETURN);
            box = WaitForBox(hwnd);
            // The exit question is answered No so that the dialog stays open; any other box is
            // answered OK.
            Answer(box, box.text == ASK_EXIT ? IDNO : IDOK);
            // The box must be gone before the lambda returns and RunWithDialog goes on to close
            // the dialog.
            WaitUntilGone(box.hwnd);
        });
        EXPECT_EQ(box.text, c.boxText) << "Enter with the focus on " << c.focus;
        // Neither the scan nor a No on the exit question may set the cancel flag.
        EXPECT_EQ(dlg.m_scan.m_bCancel, 0) << c.focus;
    }
}

// Every way out goes to the same question; No stays, Yes leaves at once.
TEST_F(ScannerDlgTest, EveryWayOutAsksFirstNoStaysYesCloses)
{
    struct Case {
        const char* route;
        // Each route gets the dialog, the window with the focus and the Exit button, and uses only
        // what it needs.
        std::function<void(HWND dialog, HWND focus, HWND exit)> fire;
    };
    const Case cases[] = {
        {"Exit button", [](HWND, HWND, HWND exit) { PostMessageA(exit, BM_CLICK, 0, 0); }},
        {"Escape", [](HWND, HWND focus, HWND) { PostKey(focus, VK_ESCAPE); }},
        {"caption's close box",
         [](HWND dialog, HWND, HWND) {
             RECT r;
             GetWindowRect(dialog, &r);
             // The point 10 pixels in from the right and down from the top lies where the close
             // box sits; each coordinate is cut to 16 bits to fit MAKELPARAM.
             PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(WORD(r.right - 10), WORD(r.top + 10)));
         }},
        {"Close on the system menu (Alt+Space, C)",
         [](HWND, HWND focus, HWND) {
             // A space as WM_SYSCHAR opens the system menu, as Alt+Space does, and the 'C' that
             // follows picks Close from it.
             PostMessageA(focus, WM_SYSCHAR, ' ', 0);
             PostKey(focus, 'C');
         }},
        {"Alt+F4", [](HWND, HWND focus, HWND) { PostKey(focus, VK_F4, true); }},
    };
    for (const Case& c : cases) {
        CProbeScannerDlg dlg;
        DialogView before, afterNo;
        ShownBox first, second;
        bool closed = false;
        // Both start at values the test would never accept, so a step that never ran fails.
        int cancelAfterNo = -1;
        RunWithDialog(dlg, [&] {
            HWND hwnd = dlg.m_hWnd;
            // Something on show that No must leave alone.
            dlg.SetStatusText("C:\\letter.vbs");
            // Two rows are inserted so that No has list contents it must leave untouched.
            dlg.InsertResultRow(0, "C:\\letter.vbs", "VBS.LoveLetter.A");
            dlg.InsertResultRow(1, "C:\\letter.vbs", "Deleted");
            before = ViewOf(dlg, hwnd);

            // The focus is asked for anew before each firing, since closing the box can leave it
            // on a different window.
            c.fire(hwnd, FocusOn(hwnd), dlg.m_btnExit.m_hWnd);
            first = WaitForBox(hwnd);
            Answer(first, IDNO);
            WaitUntilGone(first.hwnd);
            afterNo = ViewOf(dlg, hwnd);
            cancelAfterNo = dlg.m_scan.m_bCancel;

            c.fire(hwnd, FocusOn(hwnd), dlg.m_btnExit.m_hWnd);
            second = WaitForBox(hwnd);
            Answer(second, IDYES);
            // Nothing is sent after Yes, so a true result here means the answer alone closed the
            // dialog.
            closed = WaitUntilGone(hwnd);
        });
        // Every failure below carries the name of the route that caused it.
        SCOPED_TRACE(c.route);
        EXPECT_EQ(first.text, ASK_EXIT);
        EXPECT_EQ(second.text, ASK_EXIT);
        EXPECT_EQ(afterNo, before) << "No leaves the dialog and its contents";
        EXPECT_EQ(cancelAfterNo, 0);
        EXPECT_TRUE(closed) << "Yes closes the dialog by itself";
        EXPECT_EQ(dlg.m_scan.m_bCancel, 1);
        EXPECT_EQ(dlg.m_nEndCode, IDCANCEL);
    }
}

TEST_F(ScannerDlgTest, ExitQuestionIsAYesNoInformationBoxWithYesAsDefault)
{
    CProbeScannerDlg dlg;
    ShownBox box;
    bool rendered = false;
    RunWithDialog(dlg, [&] {
        HWND hwnd = dlg.m_hWnd;
        // The click is posted, not sent: the Exit handler stays in the modal box until it is
        // answered, and a send would block this thread there.
        PostMessageA(dlg.m_btnExit.m_hWnd, BM_CLICK, 0, 0);
        box = WaitForBox(hwnd);
        SendCall(hwnd, [&] {
            // The render happens while the box is up; its result is only kept here and asserted
            // once the dialog is gone.
            rendered = display::RenderWindowToPng(box.hwnd, ArtefactPath("exit_question.png"));
            return LRESULT(0);
        });
        // Enter answers with the default button.
        PostKey(GetDlgItem(box.hwnd, box.focusId), VK_RETURN);
        // The wait is for the dialog, not only the box, because Yes closes both.
        WaitUntilGone(hwnd);
    });
    EXPECT_EQ(box.caption, "Information");
    EXPECT_EQ(box.text, ASK_EXIT);
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(box.defaultId, IDYES);
    EXPECT_EQ(box.focusId, IDYES);
    EXPECT_EQ(dlg.m_scan.m_bCancel, 1) << "Enter in the box said Yes";
    EXPECT_EQ(dlg.m_nEndCode, IDCANCEL);

    // The box shows the platform's exclamation icon, a yellow sign, whole.
    ASSERT_TRUE(rendered);
    Picture shown = Picture::Load(ArtefactPath("exit_question.png"));
    HICON icon = LoadIconA(nullptr, IDI_EXCLAMATION);
    ASSERT_NE(icon, nullptr);
    // The reference picture of the platform's exclamation icon, 32 by 32, which the render is
    // searched for below.
    Picture exclamation = IconOnFace(icon, 32, 32, 0, 0);
    DestroyIcon(icon);
    auto yellowIn = [](const Picture& picture) {
        int count = 0;
        for (int y = 0; y < picture.Height(); y++)
            for (int x = 0; x < picture.Width(); x++)
                count += IsYellow(picture.At(x, y));
        return count;
    };
    // At least 100 yellow pixels keeps the next two checks meaningful: with fewer, a render that
    // lacks the icon could still pass them.
    EXPECT_GE(yellowIn(exclamation), 100) << "the exclamation icon is a yellow sign";
    // Equal yellow counts mean the render has no yellow outside the icon; together with a single
    // exact match, the icon is shown whole and only once.
    EXPECT_EQ(yellowIn(shown), yellowIn(exclamation)) << "no yellow but the icon's";
    int found = 0;
    // The 32 by 32 block is tried at every position where it fits; for a render 120 pixels tall, y
    // runs from 0 to 88.
    for (int y = 0; y + 32 <= shown.Height(); y++)
        for (int x = 0; x + 32 <= shown.Width(); x++)
            found += shown.SameBlock(x, y, exclamation, 0, 0, 32, 32);
    EXPECT_EQ(found, 1) << "the whole icon, once";
}

// Where the dialog's windows lie, to tell that the tooltip lays out nothing.
std::vector<std::vector<LONG>> ChildRects(HWND dialog)
{
    // The children are walked in z order from the first child, and each screen rectangle is stored
    // as four numbers so that two snapshots compare with ==.
    std::vector<std::vector<LONG>> rects;
    SendCall(dialog, [&] {
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT rect;
            GetWindowRect(child, &rect);
            rects.push_back({rect.left, rect.top, rect.right, rect.bottom});
        }
        return 0;
    });
    return rects;
}

// Rests the pointer in the middle of a results row's path cell.
void RestOnRow(CScannerDlg& dlg, int row)
{
    CRect cell;
    // The label area of column 0 of the row, in the list's client coordinates, which WM_MOUSEMOVE
    // also uses.
    SendCall(dlg.m_hWnd, [&] { return dlg.m_lstResults.GetSubItemRect(row, 0, LVIR_LABEL, cell); });
    // The centre of the cell: a cell from x 4 to 304 and y 20 to 37 gives the point (154, 28).
    PostMessageA(dlg.m_lstResults.m_hWnd, WM_MOUSEMOVE, 0,
                 MAKELPARAM(WORD((cell.left + cell.right) / 2), WORD((cell.top + cell.bottom) / 2)));
}

TEST_F(ScannerDlgTest, ARowCutShortShowsItsWholePathInATooltipWhereThePointerRests)
{
    std::string deep = "C:\\users\\ann\\Documents";
    // Twelve nested folders make the path long enough to be cut short in the Files column, while
    // the first row's path fits.
    for (int i = 0; i < 12; i++)
        deep += "\\folder" + std::to_string(i);
    deep += "\\LOVE-LETTER-FOR-YOU.TXT.vbs";
    CProbeScannerDlg dlg;
    RunWithDialog(dlg, [&] {
        // The layout is taken before any row or tooltip exists, to compare with at the end.
        std::vector<std::vector<LONG>> laidOut = ChildRects(dlg.m_hWnd);
        dlg.InsertResultRow(0, "C:\\love.vbs", "Deleted");
        dlg.InsertResultRow(1, deep.c_str(), "Deleted");
        // The pointer is not moved until the list holds both rows.
        WaitUntil([&] { return SendCall(dlg.m_hWnd, [&] { return dlg.m_lstResults.GetItemCount(); }) == 2; },
                  "the rows");
        std::string shown;
        // The tools of the dialog's tooltip, and the text it shows (empty while hidden).
        auto tip = [&] {
            return SendCall(dlg.m_hWnd, [&]() -> LRESULT {
                HWND hwnd = dlg.m_wndResultTip.m_hWnd;
                // The text is read only while the tooltip window exists and is visible; otherwise
                // shown is left empty.
                shown = hwnd != nullptr && IsWindowVisible(hwnd) ? WindowText(hwnd) : "";
                return hwnd != nullptr ? SendMessageA(hwnd, TTM_GETTOOLCOUNT, 0, 0) : 0;
            });
        };

        RestOnRow(dlg, 1);
        // Over the row that is cut short there must be exactly one tool, with text on show.
        ASSERT_TRUE(WaitUntil([&] { return tip() == 1 && !shown.empty(); }, "the tooltip of the row cut short"));
        EXPECT_EQ(shown, deep);

        RestOnRow(dlg, 0);
        // Over a path shown whole, the tool must be gone and nothing may be on show.
        EXPECT_TRUE(WaitUntil([&] { return tip() == 0 && shown.empty(); }, "no tooltip over a path shown whole"));
        // The controls must lie exactly where they lay before any row was added.
        EXPECT_EQ(ChildRects(dlg.m_hWnd), laidOut) << "the tooltip moved or resized a control";
    });
}
}  // namespace
