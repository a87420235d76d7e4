// Moving a dialog by its caption and by the system menu's Move, headless.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/display/display.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/dialog_templates.h"
#include "tests/support/input.h"

using namespace win;

namespace {

// Every case in this file starts from this one template, so a given point relative to the window's
// corner lands on the same part of the window each time.
DialogTemplate Movable()
{
    return CaptionedDialog("Movable", 200, 100, {PushButton(IDOK, "OK", 140, 7, true)});
}

// Drives the dialog once it is up; calls done after its last input.
using Act = std::function<void(HWND dialog, std::function<void()> done)>;

// Set by each test just before DialogBoxIndirectParamA and read by ScriptProc at WM_INITDIALOG; it
// points at a std::function local to that test, so it is valid only while that dialog runs.
thread_local std::function<void(HWND)>* t_onInit = nullptr;

INT_PTR ScriptProc(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    // Only WM_INITDIALOG is answered; every other message returns FALSE and gets the dialog's
    // default handling.
    if (msg != WM_INITDIALOG)
        return FALSE;
    (*t_onInit)(dialog);
    return TRUE;
}

// How far act moved the dialog, as GetWindowRect tells it.
POINT MovedBy(const Act& act)
{
    // Zeroed so that a script that never reads the window reports a move of 0,0 rather than stray
    // values.
    RECT before{}, after{};
    std::function<void(HWND)> onInit = [&](HWND d) {
        // The first reading is posted, so it is taken once the modal loop runs, after the dialog
        // is shown.
        PostCall(d, [&, d] {
            GetWindowRect(d, &before);
            act(d, [&, d] {
                // The second reading is posted too, so it runs after whatever act has already
                // queued; only then does the dialog end.
                PostCall(d, [&, d] {
                    GetWindowRect(d, &after);
                    EndDialog(d, IDOK);
                });
            });
        });
    };
    t_onInit = &onInit;
    DialogTemplate t = Movable();
    DialogBoxIndirectParamA(nullptr, &t, nullptr, ScriptProc, 0);
    // Only the width is compared: a move must keep it.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // Example: left 100 before and 140 after gives an x of 40.
    return POINT{after.left - before.left, after.top - before.top};
}

// The pointer as the display reports it, at a point relative to the dialog's corner.
void Pointer(HWND d, display::InputKind kind, POINT at)
{
    RECT outer;
    GetWindowRect(d, &outer);
    display::InputEvent event;
    event.kind = kind;
    event.window = d;
    event.x = at.x;
    event.y = at.y;
    // The screen point is the window's current corner plus at: a corner at 300,200 and at 60,10
    // give 360,210.
    event.screenX = outer.left + at.x;
    event.screenY = outer.top + at.y;
    display::CurrentHost()->Input(event);
}

// Runs then once the dialog is in its move loop.
void WhenMoving(HWND d, std::function<void()> then)
{
    PostCall(d, [d, then] {
        // While the window does not hold the capture, the check reposts itself, so then runs on
        // the first pass after the move loop takes the capture.
        if (GetCapture() == d)
            then();
        else
            WhenMoving(d, then);
    });
}

class MoveTest : public ::testing::Test {
protected:
    void SetUp() override { display::UseHeadless(); }
};

TEST_F(MoveTest, DraggingMovesTheWindowByThePointersTravelOnlyFromTheCaption)
{
    using display::InputKind;
    struct Case {
        const char* name;
        POINT from;  // relative to the window's corner, before the drag
        POINT travel;
        // The window follows the full travel from the caption, even off the screen, and does not
        // move when pressed in the client area or on the frame's edge.
        POINT moved;
    } cases[] = {
        {"caption dragged right and down", {60, 10}, {40, 25}, {40, 25}},
        {"caption dragged left and up, off the screen", {60, 10}, {-90, -70}, {-90, -70}},
        {"caption pressed and released in place", {60, 10}, {0, 0}, {0, 0}},
        {"drag in the client area", {60, 60}, {40, 25}, {0, 0}},
        {"drag on the frame's edge", {1, 50}, {40, 25}, {0, 0}},
    };
    // Each case runs its own dialog, so one case's move does not carry into the next.
    for (const Case& c : cases) {
        POINT moved = MovedBy([&](HWND d, std::function<void()> done) {
            Pointer(d, InputKind::ButtonDown, c.from);
            // The pointer travels in steps, its place on the screen taken where it started.
            RECT start;
            GetWindowRect(d, &start);
            PostCall(d, [=] {
                for (int step = 1; step <= 4; ++step) {
                    RECT now;
                    GetWindowRect(d, &now);
                    // Pointer adds the window's current corner, so it is taken off here:
                    // start.left 100, from.x 60, travel.x 40 at step 2 gives screen x 180; with
                    // the window already at 120, at.x is 60.
                    POINT at{start.left + c.from.x + c.travel.x * step / 4 - now.left,
                             start.top + c.from.y + c.travel.y * step / 4 - now.top};
                    // Steps 1 to 3 move the pointer; step 4 releases the button at the full
                    // travel.
                    Pointer(d, step < 4 ? InputKind::MouseMove : InputKind::ButtonUp, at);
                }
                done();
            });
        });
        EXPECT_EQ(moved.x, c.moved.x) << c.name;
        EXPECT_EQ(moved.y, c.moved.y) << c.name;
    }
}

TEST_F(MoveTest, SystemMenuMoveTakesTheArrowKeysEnterKeepsEscapeRestores)
{
    struct Case {
        const char* name;
        std::vector<UINT> keys;
        // Each arrow key counts 8 pixels: right, right, down gives 16,8; Escape brings it back to
        // 0,0; 'A' and Tab add nothing.
        POINT moved;
    } cases[] = {
        {"right, right, down, Enter keeps", {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, {16, 8}},
        {"left, up, up, Enter keeps", {VK_LEFT, VK_UP, VK_UP, VK_RETURN}, {-8, -16}},
        {"right, down, Escape puts it back", {VK_RIGHT, VK_DOWN, VK_ESCAPE}, {0, 0}},
        {"Enter at once stays", {VK_RETURN}, {0, 0}},
        {"other keys do nothing", {'A', VK_TAB, VK_RIGHT, VK_RETURN}, {8, 0}},
    };
    for (const Case& c : cases) {
        POINT moved = MovedBy([&](HWND d, std::function<void()> done) {
            PostKey(d, VK_SPACE, true);
            PostKey(d, 'M');
            // The keys are posted only once the move loop holds the capture, so none arrives
            // before it.
            WhenMoving(d, [d, keys = c.keys, done] {
                for (UINT key : keys)
                    PostKey(d, key);
                done();
            });
        });
        EXPECT_EQ(moved.x, c.moved.x) << c.name;
        EXPECT_EQ(moved.y, c.moved.y) << c.name;
    }
}

TEST_F(MoveTest, AMessageBoxMovesByItsCaptionLikeAnyDialog)
{
    using display::InputKind;
    RECT before{}, after{};
    // Kept in a variable so that it can repost itself until the active window is the message box
    // rather than the dialog.
    std::function<void()> dragBox;
    std::function<void(HWND)> onInit = [&](HWND d) {
        dragBox = [&, d] {
            HWND box = GetActiveWindow();
            if (box == nullptr || box == d) {
                PostCall(d, dragBox);
                return;
            }
            GetWindowRect(box, &before);
            // Pressed at 30,10 and released at 60,20 in the box, so the box is expected to move by
            // 30,10.
            Pointer(box, InputKind::ButtonDown, POINT{30, 10});
            PostCall(box, [&, box] {
                Pointer(box, InputKind::MouseMove, POINT{45, 15});
                Pointer(box, InputKind::ButtonUp, POINT{60, 20});
                PostCall(box, [&, box] {
                    GetWindowRect(box, &after);
                    // Ends the box as its OK button would, after the second reading.
                    SendMessageA(box, WM_COMMAND, IDOK, 0);
                });
            });
        };
        PostCall(d, [&, d] {
            // Posted before MessageBoxA starts its own loop, so dragBox runs inside the box's
            // loop.
            PostCall(d, dragBox);
            MessageBoxA(d, "Moved?", "Information", MB_OK);
            EndDialog(d, IDOK);
        });
    };
    t_onInit = &onInit;
    DialogTemplate t = Movable();
    DialogBoxIndirectParamA(nullptr, &t, nullptr, ScriptProc, 0);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 10);
}

}  // namespace
