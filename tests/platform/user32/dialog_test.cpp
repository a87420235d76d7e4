// The dialog manager driven by messages, headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "platform/display/display.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/dialog_templates.h"
#include "tests/support/input.h"

using namespace win;

namespace {

// Scan is the default button with mnemonic S and Exit has mnemonic E. The list view ends the tab
// order, which the Shift+Tab case depends on.
DialogTemplate MainLikeTemplate()
{
    return CaptionedDialog("Test", 310, 170,
                           {
                               PushButton(IDOK, "&Scan", 253, 7, true),
                               PushButton(IDCANCEL, "&Exit", 253, 23),
                               {"Static", 1001, "Static", 0, 7, 87, 241, 8, WS_CHILD | WS_VISIBLE | WS_GROUP, 0},
                               {"SysListView32", 1000, "List1", 0, 7, 100, 296, 63,
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT, 0},
                           });
}

// Runs a modal dialog; script runs at WM_INITDIALOG and the commands seen are recorded.
struct Script {
    // Runs synchronously inside WM_INITDIALOG. Whatever it posts is handled by the modal loop
    // afterwards.
    std::function<void(HWND)> script;
    std::vector<int> commands;
    // When false, commands are still recorded but the dialog stays open, for tests that end it
    // with their own EndDialog call.
    bool endOnCommand = true;
};
// Nested dialogs overwrite this through RunModal, so callers that nest must save it and restore it
// afterwards.
thread_local Script* t_run = nullptr;

INT_PTR TestProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        if (t_run->script)
            t_run->script(dialog);
        // TRUE lets the dialog manager give focus to the first tab stop, which
        // InitDialogResultChoosesInitialFocus checks is Scan.
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        t_run->commands.push_back(LOWORD(wParam));
        if (t_run->endOnCommand)
            EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Returns the value passed to EndDialog, which is the command id when endOnCommand is set.
INT_PTR RunModal(Script& run, const DialogTemplate& t, HWND owner = nullptr)
{
    t_run = &run;
    return DialogBoxIndirectParamA(nullptr, &t, owner, TestProc, 0);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { display::UseHeadless(); }
};

TEST_F(DialogTest, TemplateLaysOutInDialogUnitsOfItsFont)
{
    Script run;
    // mapped starts as Scan's template rectangle in dialog units, with 253 and 7 as given to
    // PushButton. MapDialogRect turns it into pixels to compare with where the button really
    // stands.
    RECT scan{}, client{}, mapped{253, 7, 303, 21};
    run.script = [&](HWND dialog) {
        GetClientRect(dialog, &client);
        RECT outer;
        GetWindowRect(GetDlgItem(dialog, IDOK), &outer);
        POINT corner{outer.left, outer.top};
        ScreenToClient(dialog, &corner);
        // Converts the button's screen window rectangle into the dialog's client coordinates and
        // keeps its size.
        scan = RECT{corner.x, corner.y, corner.x + outer.right - outer.left, corner.y + outer.bottom - outer.top};
        MapDialogRect(dialog, &mapped);
        // Posted, so the Cancel is handled by the modal loop after WM_INITDIALOG has returned.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    RunModal(run, MainLikeTemplate());
    EXPECT_EQ(scan.left, mapped.left);
    EXPECT_EQ(scan.top, mapped.top);
    EXPECT_EQ(scan.right, mapped.right);
    // 8 pt sans: base units close to the classic 6 x 13.
    EXPECT_NEAR(client.right, 310 * 6 / 4, 40);
    // Worked through: 310 units times 6/4 gives 465 pixels wide and 170 times 13/8 gives 276
    // pixels tall, using integer division. Each gets a margin because the real font's base units
    // differ a little.
    EXPECT_NEAR(client.bottom, 170 * 13 / 8, 30);
}

TEST_F(DialogTest, KeysReachTheExpectedCommands)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> keys;
        int command;
    } cases[] = {
        {"Enter presses the default button", [](HWND d) { PostKey(d, VK_RETURN); }, IDOK},
        {"Escape is Cancel", [](HWND d) { PostKey(d, VK_ESCAPE); }, IDCANCEL},
        {"Tab then Enter presses the next button",
         [](HWND d) {
             PostKey(d, VK_TAB);
             PostKey(d, VK_RETURN);
         },
         IDCANCEL},
        {"Shift+Tab from Scan wraps to the list, Enter gives default",
         [](HWND d) {
             // Shift is held as a separate key-down and key-up around the Tab, so the Tab is seen
             // with Shift down. Enter on the list is not a button press, so the default button
             // answers with IDOK.
             PostMessageA(d, WM_KEYDOWN, VK_SHIFT, 0);
             PostKey(d, VK_TAB);
             PostMessageA(d, WM_KEYUP, VK_SHIFT, 0);
             PostKey(d, VK_RETURN);
         },
         IDOK},
        {"Alt+E is the Exit mnemonic", [](HWND d) { PostKey(d, 'E', true); }, IDCANCEL},
        {"plain letter E presses Exit", [](HWND d) { PostKey(d, 'E'); }, IDCANCEL},
        {"close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"Alt+F4", [](HWND d) { PostKey(d, VK_F4, true); }, IDCANCEL},
        {"system menu Close through Alt+Space and C",
         [](HWND d) {
             // Alt+Space opens the system menu. C then chooses Close, which ends the dialog as
             // IDCANCEL.
             PostKey(d, VK_SPACE, true);
             PostKey(d, 'C');
         },
         IDCANCEL},
    };
    // Each case gets a fresh Script and a fresh dialog, so no focus or menu state carries over
    // between cases.
    for (const Case& c : cases) {
        Script run;
        run.script = c.keys;
        EXPECT_EQ(RunModal(run, MainLikeTemplate()), c.command) << c.name;
    }
}

// Keys as the display hands them over, with the modifiers held at the time.
TEST_F(DialogTest, OnlyAltF4ClosesTheDialog)
{
    using display::InputKind;
    // 99 is not a command id used by this dialog, so this result shows that no key ended it.
    constexpr int STILL_OPEN = 99;
    // A key with the modifiers the display reports as held while it goes down and up.
    struct Press {
        UINT key;
        bool alt;
        bool shift;
        bool control;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        int result;
    } cases[] = {
        {"F4 alone does nothing", {{VK_F4, false, false, false}}, STILL_OPEN},
        {"Shift+F4 does nothing", {{VK_F4, false, true, false}}, STILL_OPEN},
        {"Ctrl+F4 does nothing", {{VK_F4, false, false, true}}, STILL_OPEN},
        {"Alt released before F4 does nothing",
         {{VK_MENU, false, false, false}, {VK_F4, false, false, false}},
         STILL_OPEN},
        {"Alt+F4 closes as Cancel", {{VK_MENU, false, false, false}, {VK_F4, true, false, false}}, IDCANCEL},
    };
    for (const Case& c : cases) {
        Script run;
        run.script = [&c](HWND d) {
            // Posted, so the events are fed to the host from the running modal loop, after the
            // dialog is shown.
            PostCall(d, [&c, d] {
                for (const Press& press : c.presses)
                    for (InputKind kind : {InputKind::KeyDown, InputKind::KeyUp}) {
                        display::InputEvent event;
                        event.kind = kind;
                        event.window = d;
                        event.key = press.key;
                        event.alt = press.alt;
                        event.shift = press.shift;
                        event.control = press.control;
                        display::CurrentHost()->Input(event);
                    }
                // Behind the keys, and then behind what they posted (Alt+F4 posts Cancel).
                PostCall(d, [d] { PostCall(d, [d] { EndDialog(d, STILL_OPEN); }); });
            });
        };
        // Alt+F4 must end the dialog with IDCANCEL before the queued STILL_OPEN ending runs. Every
        // other case must reach that ending.
        EXPECT_EQ(RunModal(run, MainLikeTemplate()), c.result) << c.name;
    }
}

// A disabled default button yields no command for Enter. Escape then ends the dialog, and commands
// proves IDOK was never recorded.
TEST_F(DialogTest, EnterOnDisabledDefaultButtonDoesNothing)
{
    Script run;
    run.script = [](HWND d) {
        EnableWindow(GetDlgItem(d, IDOK), FALSE);
        PostKey(d, VK_RETURN);
        PostKey(d, VK_ESCAPE);
    };
    EXPECT_EQ(RunModal(run, MainLikeTemplate()), IDCANCEL);
    EXPECT_EQ(run.commands, std::vector<int>{IDCANCEL});
}

TEST_F(DialogTest, InitDialogResultChoosesInitialFocus)
{
    Script run;
    // focus starts as a non-null placeholder, so the test fails if the posted call never ran,
    // rather than matching a null.
    HWND focus = reinterpret_cast<HWND>(1), scan = nullptr;
    run.script = [&](HWND d) {
        scan = GetDlgItem(d, IDOK);
        // Posted, so GetFocus is read after WM_INITDIALOG returned TRUE and the dialog manager had
        // set the focus.
        PostCall(d, [&, d] {
            focus = GetFocus();
            EndDialog(d, 0);
        });
    };
    RunModal(run, MainLikeTemplate());
    EXPECT_EQ(focus, scan);
}

TEST_F(DialogTest, OwnerIsDisabledWhileModalDialogRuns)
{
    Script outer, inner;
    bool ownerEnabledInside = true, ownerEnabledAfter = false;
    HWND owner = nullptr;
    inner.script = [&](HWND d) {
        // Read while the inner dialog runs with the outer one as its owner.
        ownerEnabledInside = IsWindowEnabled(owner);
        PostKey(d, VK_ESCAPE);
    };
    outer.script = [&](HWND d) {
        owner = d;
        PostCall(d, [&, d] {
            DialogTemplate t = MainLikeTemplate();
            // RunModal points t_run at inner. Restoring it keeps outer's later commands from being
            // recorded into inner.
            Script* saved = t_run;
            RunModal(inner, t, d);
            t_run = saved;
            // Read after the inner dialog has returned, when the owner must be enabled again.
            ownerEnabledAfter = IsWindowEnabled(d);
            EndDialog(d, 0);
        });
    };
    RunModal(outer, MainLikeTemplate());
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(ownerEnabledAfter);
}

// A template at 0, 0 opens centred over its visible owner, else on the screen, and never
// hangs off the screen.
TEST_F(DialogTest, DialogAtOriginIsCentredOverItsOwnerAndKeptOnTheScreen)
{
    // The screen size, used by the cases that clamp to the screen or centre on it.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* name;
        RECT owner;
        bool ownerVisible;
        std::function<POINT(int w, int h)> corner;  // where the dialog of size w x h should stand
    };
    const Case cases[] = {
        {"centred over an owner inside the screen",
         {100, 80, 700, 480},
         true,
         [](int w, int h) {
             // The owner's centre is (100+700)/2 = 400 by (80+480)/2 = 280. Centring a w by h
             // dialog there puts its corner at ((800 - w)/2, (560 - h)/2).
             return POINT{(800 - w) / 2, (560 - h) / 2};
         }},
        {"owner off the top left: pushed back to the corner",
         {-500, -400, 100, 0},
         true,
         [](int, int) {
             // The owner's centre is (-200, -200), so centring would put the dialog at negative
             // coordinates. It is clamped to the screen's corner.
             return POINT{0, 0};
         }},
        {"owner off the bottom right: pushed back inside",
         {sw - 100, sh - 50, sw + 500, sh + 350},
         true,
         [&](int w, int h) {
             // The owner's centre lies beyond the screen, so the dialog is clamped with its right
             // and bottom edges on the screen's edges.
             return POINT{sw - w, sh - h};
         }},
        {"hidden owner: centred on the screen",
         {0, 0, 200, 100},
         false,
         [&](int w, int h) {
             // A hidden owner is ignored and the dialog is centred on the screen instead.
             return POINT{(sw - w) / 2, (sh - h) / 2};
         }},
    };
    for (const Case& c : cases) {
        Script outer, inner;
        RECT placed{};
        inner.script = [&](HWND d) {
            GetWindowRect(d, &placed);
            PostKey(d, VK_ESCAPE);
        };
        outer.script = [&](HWND d) {
            PostCall(d, [&, d] {
                // The outer dialog is moved and sized to the case's owner rectangle, then serves
                // as the inner dialog's owner.
                SetWindowPos(d, nullptr, c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                             c.owner.bottom - c.owner.top, SWP_NOZORDER | SWP_NOACTIVATE);
                if (!c.ownerVisible)
                    ShowWindow(d, SW_HIDE);
                // RunModal replaces t_run with inner, so it is restored before the outer dialog
                // handles anything more.
                Script* saved = t_run;
                RunModal(inner, MainLikeTemplate(), d);
                t_run = saved;
                EndDialog(d, 0);
            });
        };
        RunModal(outer, MainLikeTemplate());
        // Guards against an inner dialog that never ran, before its size feeds the expected
        // corner.
        ASSERT_GT(placed.right - placed.left, 0) << c.name;
        POINT expected = c.corner(placed.right - placed.left, placed.bottom - placed.top);
        EXPECT_EQ(placed.left, expected.x) << c.name;
        EXPECT_EQ(placed.top, expected.y) << c.name;
    }
}

TEST_F(DialogTest, SystemMenuOfFixedDialog)
{
    Script run;
    run.script = [&](HWND d) {
        HMENU menu = GetSystemMenu(d, FALSE);
        ASSERT_EQ(GetMenuItemCount(menu), 7);
        // The separator's slot reads as id 0.
        const UINT expected[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(GetMenuItemID(menu, i), expected[i]) << i;
        // For this fixed dialog Move and Close are enabled, while Size and Minimize are greyed.
        EXPECT_EQ(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        EXPECT_NE(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        EXPECT_NE(GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        // Appends to the menu returned with FALSE. The new entry's text must read back with its &
        // marker intact.
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, 16, "&About...");
        char text[32];
        GetMenuStringA(menu, 16, text, sizeof text, MF_BYCOMMAND);
        EXPECT_STREQ(text, "&About...");
        PostKey(d, VK_ESCAPE);
    };
    RunModal(run, MainLikeTemplate());
}

TEST_F(DialogTest, MessageBoxAnswers)
{
    struct Case {
        const char* name;
        UINT type;
        std::function<void(HWND)> keys;
        int answer;
    } cases[] = {
        {"Enter chooses Yes, the default", MB_YESNO | MB_ICONEXCLAMATION, [](HWND b) { PostKey(b, VK_RETURN); }, IDYES},
        {"N chooses No", MB_YESNO | MB_ICONEXCLAMATION, [](HWND b) { PostKey(b, 'N'); }, IDNO},
        {"Escape does nothing on Yes/No", MB_YESNO,
         [](HWND b) {
             PostKey(b, VK_ESCAPE);
             PostKey(b, 'N');
         },
         IDNO},
        {"close box does nothing on Yes/No", MB_YESNO,
         [](HWND b) {
             PostMessageA(b, WM_SYSCOMMAND, SC_CLOSE, 0);
             PostKey(b, 'Y');
         },
         IDYES},
        {"Enter on OK box", MB_OK | MB_ICONINFORMATION, [](HWND b) { PostKey(b, VK_RETURN); }, IDOK},
        {"Escape on OK box", MB_OK, [](HWND b) { PostKey(b, VK_ESCAPE); }, IDOK},
    };
    for (const Case& c : cases) {
        Script run;
        int answer = 0;
        bool ownerDisabled = false;
        // The dialog is ended only by the EndDialog after MessageBoxA returns, never by a command.
        run.endOnCommand = false;
        run.script = [&](HWND d) {
            // The outer call runs from the dialog's loop. The inner call is queued before
            // MessageBoxA creates the box, so it runs inside the box's own loop, when the box is
            // the active window.
            PostCall(d, [&, d] {
                // The box is the active window once it runs; drive it from a call queued behind its creation.
                PostCall(d, [&, d] {
                    HWND box = GetActiveWindow();
                    // The owner must be disabled for as long as the box runs.
                    ownerDisabled = !IsWindowEnabled(d);
                    c.keys(box);
                });
                // Blocks in the box's loop until the posted keys answer it.
                answer = MessageBoxA(d, "Are you sure?", "Information", c.type);
                EndDialog(d, 0);
            });
        };
        RunModal(run, MainLikeTemplate());
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_TRUE(ownerDisabled) << c.name;
    }
}

// Bytes of a PNG file.
std::string FileBytes(const std::string& path)
{
    // Opened in binary mode. A file that cannot be opened gives an empty string, which the
    // caller's ASSERT_FALSE on emptiness catches.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (!file)
        return bytes;
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0 at end of file or on error.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

TEST_F(DialogTest, AnOwnedBoxIsNeitherChildNorPaintedByItsOwner)
{
    Script run;
    run.endOnCommand = false;
    std::string over, away;
    // Starts true so that a check that never ran still fails. It is cleared just before the walk
    // and then ORed for each child.
    bool listed = true;
    run.script = [&](HWND d) {
        PostCall(d, [&, d] {
            PostCall(d, [&, d] {
                HWND box = GetActiveWindow();
                listed = false;
                // Walks the owner's children from GW_CHILD through GW_HWNDNEXT.
                for (HWND child = GetWindow(d, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                    listed = listed || child == box;
                // Once at screen coordinates that lie inside the owner's client area, once far from it.
                RECT owner;
                GetWindowRect(d, &owner);
                // 40, 60 are screen coordinates. SWP_NOSIZE keeps the box's size, so the zero
                // width and height are ignored.
                SetWindowPos(box, nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                // Both renderings use this one path. Each is read back straight after it is
                // written.
                std::string path = ::testing::TempDir() + "owner.png";
                display::RenderWindowToPng(d, path);
                over = FileBytes(path);
                SetWindowPos(box, nullptr, owner.right + 50, owner.bottom + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                display::RenderWindowToPng(d, path);
                away = FileBytes(path);
                // Enter presses the box's OK button, so MessageBoxA returns and the dialog ends.
                PostKey(box, VK_RETURN);
            });
            MessageBoxA(d, "Done.", "Information", MB_OK);
            EndDialog(d, 0);
        });
    };
    RunModal(run, MainLikeTemplate());
    EXPECT_FALSE(listed) << "the box among the owner's children";
    ASSERT_FALSE(over.empty());
    // Identical bytes show the box's position has no effect on the owner's rendered picture.
    EXPECT_EQ(over, away) << "the owner's picture changes with where its box stands";
}

TEST_F(DialogTest, ListViewRowsAndColumns)
{
    Script run;
    run.script = [&](HWND d) {
        HWND list = GetDlgItem(d, 1000);
        char files[] = "Files", status[] = "Status";
        LVCOLUMNA column{LVCF_TEXT | LVCF_FMT | LVCF_WIDTH, LVCFMT_LEFT, 300, files, 0, 0, 0, 0};
        // The message returns the index of the inserted column, 0 here and 1 for the next.
        EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)), 0);
        column.pszText = status;
        column.cx = 140;
        EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column)), 1);
        EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 140);
        for (int row = 0; row < 40; ++row) {
            std::string path = "C:\\file" + std::to_string(row);
            // iItem set to row appends each item, so the returned index equals row.
            LVITEMA item{LVIF_TEXT, row, 0, 0, 0, path.data(), 0, 0, 0, 0};
            EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), row);
            char deleted[] = "Deleted";
            // iSubItem 1 addresses the Status column of the row named by wParam.
            LVITEMA sub{0, 0, 1, 0, 0, deleted, 0, 0, 0, 0};
            EXPECT_TRUE(SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub)));
        }
        EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 40);
        // An 8-byte buffer holds 7 characters and the terminator. "C:\file12" is cut to "C:\file",
        // and the message returns the 7 characters copied.
        char text[8];
        LVITEMA get{0, 0, 0, 0, 0, text, sizeof text, 0, 0, 0};
        EXPECT_EQ(SendMessageA(list, LVM_GETITEMTEXTA, 12, reinterpret_cast<LPARAM>(&get)), 7);
        EXPECT_STREQ(text, "C:\\file");  // cut to the buffer, never overrun
        get.iSubItem = 1;
        SendMessageA(list, LVM_GETITEMTEXTA, 12, reinterpret_cast<LPARAM>(&get));
        EXPECT_STREQ(text, "Deleted");
        // With only part of the 40 rows fitting, bringing row 39 into view moves the top index
        // above 0.
        SendMessageA(list, LVM_ENSUREVISIBLE, 39, FALSE);
        EXPECT_GT(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 0);
        PostKey(d, VK_ESCAPE);
    };
    RunModal(run, MainLikeTemplate());
}

// Answers the static colour request with a red text colour and no brush.
struct ColourRun {
    // Counts the WM_CTLCOLORSTATIC requests, to prove the statics asked for their colours while
    // painting.
    int requests = 0;
};
thread_local ColourRun* t_colour = nullptr;

INT_PTR ColourProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    // Red text on a transparent background, with NULL_BRUSH so the static paints no background of
    // its own.
    if (msg == WM_CTLCOLORSTATIC) {
        ++t_colour->requests;
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    }
    (void)dialog;
    // Returns TRUE only for WM_INITDIALOG and FALSE for every other message.
    return msg == WM_INITDIALOG;
}

TEST_F(DialogTest, RendersToPngWithControlsWhereTheTemplatePutsThem)
{
    ColourRun colour;
    t_colour = &colour;
    DialogTemplate t = MainLikeTemplate();
    // items[2] is the status static. Wide letters give the red-pixel count more to find.
    t.items[2].text = "WWWWWWWWWWWWWWWWWWWW";
    // This is modeless: the call returns at once, so the test renders and destroys the dialog
    // itself.
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, ColourProc, 0);
    ASSERT_TRUE(dialog);
    std::string path = ::testing::TempDir() + "dialog.png";
    ASSERT_TRUE(display::RenderWindowToPng(dialog, path));
    EXPECT_GT(colour.requests, 0);

    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    RECT outer;
    GetWindowRect(dialog, &outer);
    EXPECT_EQ(cairo_image_surface_get_width(image), outer.right - outer.left);
    EXPECT_EQ(cairo_image_surface_get_height(image), outer.bottom - outer.top);

    // Each row of cairo's 32-bit image data starts at y times the stride. The mask keeps the RGB
    // bytes and drops the alpha byte.
    auto pixel = [&](int x, int y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image) +
                                                     y * cairo_image_surface_get_stride(image));
        return row[x] & 0xFFFFFF;
    };
    // Converts a control's screen rectangle into coordinates of the rendered window image, whose
    // origin is the window's outer top-left corner.
    auto inWindow = [&](HWND control, int* x, int* y, int* w, int* h) {
        RECT r;
        GetWindowRect(control, &r);
        *x = r.left - outer.left, *y = r.top - outer.top, *w = r.right - r.left, *h = r.bottom - r.top;
    };
    int x, y, w, h;
    // The list view's sunken edge and white body.
    inWindow(GetDlgItem(dialog, 1000), &x, &y, &w, &h);
    // The top-left pixel of the list's sunken edge is expected to be mid grey.
    EXPECT_EQ(pixel(x, y), 0x808080u);
    // A point 5 pixels above the bottom in the middle of the list is its white body.
    EXPECT_EQ(pixel(x + w / 2, y + h - 5), 0xFFFFFFu);
    // The status static draws red text somewhere inside its rectangle.
    inWindow(GetDlgItem(dialog, 1001), &x, &y, &w, &h);
    int red = 0;
    // A pixel counts as red when its red byte exceeds 150 and its blue byte stays under 100.
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (((pixel(i, j) >> 16) & 0xFF) > 150 && (pixel(i, j) & 0xFF) < 100)
                ++red;
    EXPECT_GT(red, 20);
    // The default button's black outer frame.
    inWindow(GetDlgItem(dialog, IDOK), &x, &y, &w, &h);
    // The middle of the default button's left edge lies on its black outer frame.
    EXPECT_EQ(pixel(x, y + h / 2), 0x000000u);
    cairo_surface_destroy(image);
    DestroyWindow(dialog);
    // Removes the temporary PNG once it has been checked.
    std::remove(path.c_str());
}

}  // namespace
