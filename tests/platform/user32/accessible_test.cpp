// What the window system tells assistive technology about a dialog's
// controls, and what it does when asked to act, headless.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/display.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/dialog_templates.h"
#include "tests/support/input.h"

using namespace win;
using display::AccessibleNode;
using display::AccessibleRole;

namespace {

// The dialog is 310 by 170 dialog units. It holds two buttons, a status static, an etched
// separator with id -1 and no text, and a report-mode list view. The expected table in
// ControlsDescribeThemselves follows this child order. In "E&xit && leave", && is a literal
// ampersand and &x marks the mnemonic, so the node should read "Exit & leave" with Alt+X.
DialogTemplate AccessibleTemplate()
{
    return CaptionedDialog("Main", 310, 170,
                           {
                               PushButton(IDOK, "&Scan", 253, 7, true),
                               PushButton(IDCANCEL, "E&xit && leave", 253, 23),
                               {"Static", 1001, "Status", 0, 7, 87, 241, 8, WS_CHILD | WS_VISIBLE | WS_GROUP, 0},
                               {"Static", -1, "", 0, 7, 37, 219, 1, WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0},
                               {"SysListView32", 1000, "List1", 0, 7, 100, 296, 63,
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT, 0},
                           });
}

// commands records the id of each WM_COMMAND the dialog receives. script runs once, from a call
// that Proc posts at WM_INITDIALOG.
struct DialogRun {
    std::vector<int> commands;
    std::function<void(HWND)> script;
};
// Proc has no parameter for per-test state, so each test must point this at its own DialogRun
// before it starts the dialog.
thread_local DialogRun* t_run = nullptr;

INT_PTR Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        // Posting the script, rather than calling it here, makes it run from the dialog's modal
        // loop once WM_INITDIALOG has returned. That is why it can open a message box. Returning
        // TRUE leaves the initial focus to the dialog manager, which the Scan row of the expected
        // table checks as focused.
        PostCall(dialog, [dialog] { t_run->script(dialog); });
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        // Every command ends the dialog, so the first command decides its result.
        t_run->commands.push_back(LOWORD(wParam));
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Asks the host chosen by UseHeadless for one window's node.
AccessibleNode Describe(HWND hwnd)
{
    return display::CurrentHost()->DescribeAccessible(hwnd);
}

}  // namespace

TEST(AccessibleTest, ControlsDescribeThemselves)
{
    display::UseHeadless();
    DialogRun run;
    t_run = &run;
    // The nodes are collected in the order AccessibleChildren returns them, and compared by index
    // against the expected table.
    std::vector<AccessibleNode> nodes;
    AccessibleNode dialogNode, alertNode, alertText;
    run.script = [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, 1000);
        // These are arrays, not literals, because pszText in LVCOLUMNA and LVITEMA is a non-const
        // char pointer.
        char files[] = "Files", status[] = "Status", row[] = "C:\\a.vbs";
        LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH, 0, 300, files, 0, 0, 0, 0};
        SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
        column.pszText = status;
        // The same struct is reused for column 1 with only its text changed, so both columns are
        // 300 wide.
        SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
        // Row 0 gets only its first-column text. The Status cell stays empty.
        LVITEMA item{LVIF_TEXT, 0, 0, 0, 0, row, 0, 0, 0, 0};
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        dialogNode = Describe(dialog);
        for (HWND control : display::CurrentHost()->AccessibleChildren(dialog))
            nodes.push_back(Describe(control));
        // This is posted before MessageBoxA, so it runs inside the box's own loop while the box is
        // the active window.
        PostCall(dialog, [&, dialog] {
            HWND box = GetActiveWindow();
            alertNode = Describe(box);
            for (HWND control : display::CurrentHost()->AccessibleChildren(box))
                if (Describe(control).hasText)
                    alertText = Describe(control);
            // Enter presses the box's OK button, so MessageBoxA returns and the script goes on to
            // the Exit action.
            PostKey(box, VK_RETURN);
        });
        MessageBoxA(dialog, "All clean.", "Information", MB_OK | MB_ICONINFORMATION);
        // Exit by its action, as a screen reader presses it.
        display::CurrentHost()->DoAccessibleAction(GetDlgItem(dialog, IDCANCEL));
    };
    DialogTemplate t = AccessibleTemplate();
    // Blocks until the Exit action's IDCANCEL ends the dialog through Proc.
    DialogBoxIndirectParamA(nullptr, &t, nullptr, Proc, 0);

    EXPECT_EQ(dialogNode.role, AccessibleRole::Dialog);
    EXPECT_EQ(dialogNode.name, "Main");
    // One row per template control, in template order.
    struct Expected {
        AccessibleRole role;
        std::string name, keyBinding, action;
        bool focusable, focused, isDefault, hasText;
    } expected[] = {
        {AccessibleRole::PushButton, "Scan", "Alt+S", "click", true, true, true, false},
        {AccessibleRole::PushButton, "Exit & leave", "Alt+X", "click", true, false, false, false},
        {AccessibleRole::Label, "Status", "", "", false, false, false, true},
        {AccessibleRole::Separator, "", "", "", false, false, false, false},
        {AccessibleRole::Table, "", "", "", true, false, false, false},
    };
    // ASSERT stops the test before the loop could index past either array.
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Expected& e = expected[i];
        // Labels each failure with the control's index and expected name.
        SCOPED_TRACE("control " + std::to_string(i) + " " + e.name);
        EXPECT_EQ(nodes[i].role, e.role);
        EXPECT_EQ(nodes[i].name, e.name);
        EXPECT_EQ(nodes[i].keyBinding, e.keyBinding);
        EXPECT_EQ(nodes[i].action, e.action);
        EXPECT_EQ(nodes[i].focusable, e.focusable);
        EXPECT_EQ(nodes[i].focused, e.focused);
        EXPECT_EQ(nodes[i].isDefault, e.isDefault);
        EXPECT_EQ(nodes[i].hasText, e.hasText);
        // Every control in the template has WS_VISIBLE and none is created disabled.
        EXPECT_TRUE(nodes[i].visible && nodes[i].enabled);
        // Only the width is checked, because the separator is 219 units wide but 1 high.
        EXPECT_GT(nodes[i].rect.right, nodes[i].rect.left);
    }
    // nodes[4] is the list view, the last control in the template.
    EXPECT_EQ(nodes[4].columns, (std::vector<std::string>{"Files", "Status"}));
    ASSERT_EQ(nodes[4].rows.size(), 1u);
    EXPECT_EQ(nodes[4].rows[0][0], "C:\\a.vbs");
    EXPECT_EQ(alertNode.role, AccessibleRole::Alert);
    EXPECT_EQ(alertNode.name, "Information");
    EXPECT_EQ(alertText.name, "All clean.");
    // The message box's OK ends only the box. The dialog itself sees just the IDCANCEL from the
    // Exit action.
    EXPECT_EQ(run.commands, (std::vector<int>{IDCANCEL}));
}

TEST(AccessibleTest, AnnotationsAndTheSystemMenu)
{
    display::UseHeadless();
    DialogRun run;
    t_run = &run;
    AccessibleNode list, status, menu;
    run.script = [&](HWND dialog) {
        // The name set here replaces what the list view would otherwise report, which the first
        // test saw as empty.
        SetAccessibleName(GetDlgItem(dialog, 1000), "Results");
        // This annotation changes only the role. The node's name still comes from the static's
        // text, "Status".
        SetAccessibleRole(GetDlgItem(dialog, 1001), ROLE_SYSTEM_STATUSBAR);
        list = Describe(GetDlgItem(dialog, 1000));
        status = Describe(GetDlgItem(dialog, 1001));
        // Opened from the keyboard, the menu holds the mouse; Close is chosen as a screen reader chooses it.
        PostMessageA(dialog, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        // Queued behind the SC_KEYMENU message, so it runs once the menu is open and holds the
        // capture.
        PostCall(dialog, [&] {
            HWND popup = GetCapture();
            menu = Describe(popup);
            // Close is found by its name rather than by a fixed index.
            for (size_t i = 0; i < menu.items.size(); ++i)
                if (menu.items[i].name == "Close")
                    display::CurrentHost()->ChooseMenuItem(popup, int(i));
        });
    };
    DialogTemplate t = AccessibleTemplate();
    DialogBoxIndirectParamA(nullptr, &t, nullptr, Proc, 0);

    EXPECT_EQ(list.role, AccessibleRole::Table);
    EXPECT_EQ(list.name, "Results");
    EXPECT_EQ(status.role, AccessibleRole::StatusBar);
    EXPECT_EQ(status.name, "Status");
    EXPECT_TRUE(status.hasText);
    EXPECT_EQ(menu.role, AccessibleRole::Menu);
    // The seven entries are Restore, Move, Size, Minimize, Maximize, a separator and Close, as
    // SystemMenuOfFixedDialog checks by command id.
    ASSERT_EQ(menu.items.size(), 7u);
    EXPECT_EQ(menu.hotItem, 0) << "the first entry is highlighted";
    EXPECT_EQ(menu.items[0].name, "Restore");
    EXPECT_FALSE(menu.items[0].enabled);
    EXPECT_EQ(menu.items[1].name, "Move");
    EXPECT_EQ(menu.items[1].mnemonic, 'm');
    EXPECT_TRUE(menu.items[1].enabled);
    EXPECT_TRUE(menu.items[5].separator);
    EXPECT_EQ(menu.items[6].name, "Close");
    EXPECT_EQ(menu.items[6].accelerator, "Alt+F4");
    // The entries are laid out downward, so Close at index 6 ends lower than Move at index 1.
    EXPECT_GT(menu.items[6].rect.bottom, menu.items[1].rect.bottom);
    // Choosing Close ends the dialog through a WM_COMMAND with IDCANCEL, the same as the close box
    // does.
    EXPECT_EQ(run.commands, (std::vector<int>{IDCANCEL})) << "Close chosen through the menu's entry";
}
