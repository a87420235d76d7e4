// The results list as a person uses it, headless: 60 rows reached by wheel,
// keyboard and scroll bar; selection, copying and column resizing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/display/display.h"
#include "platform/display/headless.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/listview.h"
#include "platform/user32/winuser.h"
#include "tests/support/dialog_templates.h"
#include "tests/support/input.h"

using namespace win;

namespace {

// Far more rows than the list shows at once, so scrolling is needed to reach the last row.
constexpr int ROWS = 60;

// The list view is the same control as in the other dialog tests, with only Scan beside it.
DialogTemplate ListTemplate()
{
    return CaptionedDialog("List", 310, 170,
                           {
                               PushButton(IDOK, "&Scan", 253, 7, true),
                               {"SysListView32", 1000, "List1", 0, 7, 100, 296, 63,
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT, 0},
                           });
}

// Adds columns 300 and 140 pixels wide, 440 in all, which is wider than the list. It then adds
// rows "C:\file0.vbs" through "C:\file59.vbs", each with "Deleted" in its Status column.
void Fill(HWND list)
{
    char files[] = "Files", status[] = "Status";
    LVCOLUMNA column{LVCF_TEXT | LVCF_FMT | LVCF_WIDTH, LVCFMT_LEFT, 300, files, 0, 0, 0, 0};
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = status;
    column.cx = 140;
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
    for (int row = 0; row < ROWS; ++row) {
        std::string path = "C:\\file" + std::to_string(row) + ".vbs";
        LVITEMA item{LVIF_TEXT, row, 0, 0, 0, path.data(), 0, 0, 0, 0};
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        char deleted[] = "Deleted";
        LVITEMA sub{0, 0, 1, 0, 0, deleted, 0, 0, 0, 0};
        SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
    }
}

// Returns a row's first-column text, up to 63 characters.
std::string RowText(HWND list, int row)
{
    char text[64];
    LVITEMA get{0, 0, 0, 0, 0, text, sizeof text, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&get));
    return text;
}

int Top(HWND list)
{
    return int(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
}
int PerPage(HWND list)
{
    return int(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
}
bool Selected(HWND list, int row)
{
    // With LVIS_SELECTED as the mask only that bit comes back, so equality means the row is
    // selected.
    return SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) == LVIS_SELECTED;
}

// Input as the display delivers it, at a point of the list's client area.
void Deliver(HWND list, display::InputKind kind, POINT at, int wheel = 0)
{
    // The point is turned into screen coordinates, and the event is addressed to the dialog rather
    // than the list. This mirrors input as the display hands it to a top-level window.
    ClientToScreen(list, &at);
    display::InputEvent event;
    event.kind = kind;
    event.window = GetParent(list);
    event.screenX = at.x;
    event.screenY = at.y;
    event.wheel = wheel;
    display::CurrentHost()->Input(event);
}

// Adds the list's handle, found and filled at WM_INITDIALOG before any step runs.
struct ListRun : DialogSteps {
    HWND list = nullptr;
};
thread_local ListRun* t_run = nullptr;

INT_PTR ListProc(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    t_run->list = GetDlgItem(dialog, 1000);
    Fill(t_run->list);
    // Runs the test's steps. The final callback ends the dialog with IDOK once they are done.
    t_run->RunSteps(dialog, [dialog] { EndDialog(dialog, IDOK); });
    return TRUE;
}

void RunList(ListRun& run)
{
    display::UseHeadless();
    t_run = &run;
    DialogTemplate t = ListTemplate();
    DialogBoxIndirectParamA(nullptr, &t, nullptr, ListProc, 0);
}

}  // namespace

// The 60 rows overflow the height and the 440 pixels of columns overflow the width.
TEST(ListViewTest, OverflowShowsBothScrollBars)
{
    ListRun run;
    run.m_steps = {[&] {
        const user::ListViewState* state = user::ListViewOf(run.list);
        ASSERT_NE(state, nullptr);
        user::ListLayout layout = user::LayOutList(run.list, *state);
        EXPECT_TRUE(layout.vertical);
        EXPECT_TRUE(layout.horizontal) << "440 pixels of columns beside a vertical bar";
        EXPECT_LT(PerPage(run.list), ROWS);
        // At least three rows must show, so the page-based checks in the other tests have room.
        EXPECT_GE(PerPage(run.list), 3);
    }};
    RunList(run);
}

TEST(ListViewTest, WheelReachesTheLastRow)
{
    ListRun run;
    POINT middle{100, 60};
    run.m_steps = {
        [&] {
            // Sixty notches downward are more than enough to reach the end. Top then clamps at
            // ROWS - PerPage.
            for (int notch = 0; notch < ROWS; ++notch)
                Deliver(run.list, display::InputKind::Wheel, middle, -1);
        },
        [&] {
            EXPECT_EQ(Top(run.list), ROWS - PerPage(run.list));
            // The last visible row, Top + PerPage - 1, must be row 59.
            EXPECT_EQ(RowText(run.list, Top(run.list) + PerPage(run.list) - 1), "C:\\file59.vbs");
            // One notch upward, checked in the next step to move the top back three rows.
            Deliver(run.list, display::InputKind::Wheel, middle, 1);
        },
        [&] { EXPECT_EQ(Top(run.list), ROWS - PerPage(run.list) - 3) << "three rows a notch"; },
    };
    RunList(run);
}

TEST(ListViewTest, KeysMoveTheSelectionAndScroll)
{
    ListRun run;
    run.m_steps = {
        [&] {
            SetFocus(run.list);
            // End selects and focuses row 59 and scrolls it into view.
            PostKey(run.list, VK_END);
        },
        [&] {
            EXPECT_TRUE(Selected(run.list, ROWS - 1));
            EXPECT_EQ(SendMessageA(run.list, LVM_GETITEMSTATE, ROWS - 1, LVIS_FOCUSED), LVIS_FOCUSED);
            EXPECT_EQ(Top(run.list), ROWS - PerPage(run.list));
            std::filesystem::create_directories(ORVANE_ARTEFACTS);
            EXPECT_TRUE(display::RenderWindowToPng(GetParent(run.list), ORVANE_ARTEFACTS "/list_last_row.png"));
            // Page Up moves the selection one page up, to row 59 - PerPage, and drops row 59.
            PostKey(run.list, VK_PRIOR);
        },
        [&] {
            EXPECT_TRUE(Selected(run.list, ROWS - 1 - PerPage(run.list)));
            EXPECT_FALSE(Selected(run.list, ROWS - 1));
            PostKey(run.list, VK_HOME);
        },
        [&] {
            EXPECT_EQ(Top(run.list), 0);
            EXPECT_TRUE(Selected(run.list, 0));
            // Down and Up cancel each other, so the check sees where Page Down from row 0 left the
            // selection: row PerPage.
            PostKey(run.list, VK_NEXT);
            PostKey(run.list, VK_DOWN);
            PostKey(run.list, VK_UP);
        },
        [&] { EXPECT_TRUE(Selected(run.list, PerPage(run.list))); },
    };
    RunList(run);
}

TEST(ListViewTest, ClickSelectsAndCtrlCCopiesRows)
{
    ListRun run;
    run.m_steps = {
        [&] {
            user::ListLayout layout = user::LayOutList(run.list, *user::ListViewOf(run.list));
            // The middle of row 1 is rows.top + rowHeight + rowHeight / 2. With a top of 20 and
            // rows 16 high, that is 20 + 16 + 8 = 44.
            POINT second{50, int(layout.rows.top) + layout.rowHeight + layout.rowHeight / 2};
            Deliver(run.list, display::InputKind::ButtonDown, second);
            Deliver(run.list, display::InputKind::ButtonUp, second);
        },
        [&] {
            EXPECT_EQ(GetFocus(), run.list);
            EXPECT_TRUE(Selected(run.list, 1));
            EXPECT_FALSE(Selected(run.list, 0));
            // Shift is held around Down, extending the selection from row 1 to row 2. Key-downs
            // carry a repeat count of 1. 0xC0000001 adds the previous-state and transition bits a
            // key-up carries.
            PostMessageA(run.list, WM_KEYDOWN, VK_SHIFT, 1);
            PostKey(run.list, VK_DOWN);
            PostMessageA(run.list, WM_KEYUP, VK_SHIFT, LPARAM(0xC0000001));
            // Ctrl+C copies the selected rows, with a tab between columns and a newline after each
            // row.
            PostMessageA(run.list, WM_KEYDOWN, VK_CONTROL, 1);
            PostKey(run.list, 'C');
            PostMessageA(run.list, WM_KEYUP, VK_CONTROL, LPARAM(0xC0000001));
        },
        [&] { EXPECT_EQ(display::HeadlessClipboardText(), "C:\\file1.vbs\tDeleted\nC:\\file2.vbs\tDeleted\n"); },
    };
    RunList(run);
}

TEST(ListViewTest, ScrollBarsAndHeaderEdgeFollowThePointer)
{
    ListRun run;
    user::ListLayout layout;
    run.m_steps = {
        [&] {
            layout = user::LayOutList(run.list, *user::ListViewOf(run.list));
            // Four pixels inside the bottom of the vertical bar is its down arrow, which scrolls
            // one row. The next point is the horizontal bar's right arrow.
            POINT downArrow{layout.vbar.left + 4, layout.vbar.bottom - 4};
            Deliver(run.list, display::InputKind::ButtonDown, downArrow);
            Deliver(run.list, display::InputKind::ButtonUp, downArrow);
            POINT rightArrow{layout.hbar.right - 4, layout.hbar.top + 4};
            Deliver(run.list, display::InputKind::ButtonDown, rightArrow);
            Deliver(run.list, display::InputKind::ButtonUp, rightArrow);
        },
        [&] {
            EXPECT_EQ(Top(run.list), 1);
            EXPECT_GT(user::ListViewOf(run.list)->left, 0);
            // Back to the left, then drag the edge between the columns from 300 to 250.
            PostKey(run.list, VK_LEFT);
            // Three Left presses together return the horizontal scroll to 0, which the next step
            // asserts before dragging.
            PostKey(run.list, VK_LEFT);
            PostKey(run.list, VK_LEFT);
        },
        [&] {
            ASSERT_EQ(user::ListViewOf(run.list)->left, 0);
            // With the scroll at 0, the edge between the columns sits at x = 300. 301 lies on it,
            // halfway down the header.
            Deliver(run.list, display::InputKind::MouseMove, POINT{301, layout.header / 2});
            EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE)) << "over the edge between the columns";
            Deliver(run.list, display::InputKind::MouseMove, POINT{150, layout.header / 2});
            EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW)) << "over a column's header";
            // Dragging from 301 to 251 moves the edge 50 pixels left, so column 0 narrows from 300
            // to 250.
            Deliver(run.list, display::InputKind::ButtonDown, POINT{301, layout.header / 2});
            Deliver(run.list, display::InputKind::MouseMove, POINT{251, layout.header / 2});
            Deliver(run.list, display::InputKind::ButtonUp, POINT{251, layout.header / 2});
        },
        [&] {
            EXPECT_EQ(SendMessageA(run.list, LVM_GETCOLUMNWIDTH, 0, 0), 250);
            // Releasing the button must also release the mouse capture the drag took.
            EXPECT_EQ(GetCapture(), nullptr);
        },
    };
    RunList(run);
}
