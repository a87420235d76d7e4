// The main dialog as it is drawn: its size from the dialog font, its controls
// where the template puts them, and the icon painted while it is minimised.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/temp_machine.h"
#include "tests/ui/dialog_probe.h"

using namespace win;

namespace {

class DialogRenderingTest : public ::testing::Test {
protected:
    // The headless program is prepared once for the whole suite, before the first fixture exists.
    static void SetUpTestSuite() { PrepareHeadlessProgram(); }
    // Each test gets its own temporary machine, made with the fixture and gone with it.
    TempMachine m_machine{"winxp"};
};

int Brightness(std::uint32_t rgb)
{
    // The sum of the three channels, from 0 to 765, used only to rank pixels against the face
    // colour.
    return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF);
}

// Dialog units to pixels, from the base units of the dialog's font.
struct Units {
    int bx;
    int by;
    // Rounds to the nearest pixel: with bx 6, X(310) is (1860 + 2) / 4 = 465.
    int X(int x) const { return (x * bx + 2) / 4; }
    // With by 13, Y(170) is (2210 + 4) / 8 = 276, the .75 dropped.
    int Y(int y) const { return (y * by + 4) / 8; }
};

TEST_F(DialogRenderingTest, DrawsTheTemplateAtTheDialogFontsScale)
{
    CScannerDlg dlg;
    Units units{};
    bool rendered = false;
    const std::string path = ArtefactPath("main_dialog.png");
    RunWithDialog(dlg, [&] {
        HWND hwnd = dlg.m_hWnd;
        SendCall(hwnd, [&] {
            RECT base{0, 0, 4, 8};
            // A rectangle 4 by 8 dialog units maps to one base unit each way, so right and bottom
            // come out as bx and by.
            MapDialogRect(hwnd, &base);
            units = {base.right, base.bottom};
            // The window is rendered in the same call on its thread, so the units that were read
            // and the picture reflect the same window state.
            rendered = display::RenderWindowToPng(hwnd, path);
            return LRESULT(0);
        });
    });
    ASSERT_TRUE(rendered);
    ASSERT_GT(units.bx, 0);
    ASSERT_GT(units.by, 0);
    Picture shown = Picture::Load(path);

    // Client coordinates become picture coordinates by adding the frame on the left, and the frame
    // plus the caption on top, because the picture holds the whole window.
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    const int left = frame;
    const int top = frame + GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(shown.Width(), units.X(310) + 2 * frame) << "310 dialog units of client area and the frame";
    EXPECT_EQ(shown.Height(), units.Y(170) + top + frame) << "170 dialog units, the caption and the frame";

    const std::uint32_t face = Colour(COLOR_BTNFACE);
    // at takes client coordinates; dark and light are judged against the face's brightness, so
    // they hold whatever the system colours are.
    auto at = [&](int x, int y) { return shown.At(left + x, top + y); };
    auto dark = [&](int x, int y) { return Brightness(at(x, y)) < Brightness(face); };
    auto light = [&](int x, int y) { return Brightness(at(x, y)) > Brightness(face); };

    // The results list: a sunken border around a white, empty inside.
    {
        SCOPED_TRACE("results list at 7, 100, 296 x 63");
        // r and b are one past the list, so they are the first face pixels outside it, and r - 1
        // and b - 1 are the last pixels of the border.
        int l = units.X(7), t = units.Y(100), r = units.X(303), b = units.Y(163);
        EXPECT_EQ(at(l - 1, (t + b) / 2), face);
        EXPECT_EQ(at(r, (t + b) / 2), face);
        EXPECT_EQ(at((l + r) / 2, t - 1), face);
        EXPECT_EQ(at((l + r) / 2, b), face);
        // Dark top and left edges over light right and bottom edges make the border sunken.
        EXPECT_TRUE(dark(l, (t + b) / 2)) << "left border";
        EXPECT_TRUE(dark((l + r) / 2, t)) << "top border";
        EXPECT_TRUE(light(r - 1, (t + b) / 2)) << "right border";
        EXPECT_TRUE(light((l + r) / 2, b - 1)) << "bottom border";
        // Six pixels above the bottom, inside the border, the window colour shows, so no row was
        // drawn there.
        EXPECT_EQ(at((l + r) / 2, b - 6), Colour(COLOR_WINDOW)) << "no rows";
    }

    // The buttons: a face inside a raised edge; Scan, the default, framed in black.
    struct Button {
        const char* name;
        int y;
        bool framed;
    };
    for (const Button& button : {Button{"Scan", 7, true}, Button{"Exit", 23, false}}) {
        SCOPED_TRACE(button.name);
        // Both buttons span 253 to 303 units across and 14 units down from their y.
        int l = units.X(253), t = units.Y(button.y), r = units.X(303), b = units.Y(button.y + 14);
        EXPECT_EQ(at(l + 4, t + 4), face) << "the face";
        EXPECT_EQ(at(r - 5, b - 5), face) << "the face";
        EXPECT_TRUE(dark(r - 1, b - 1)) << "shadowed bottom right";
        EXPECT_TRUE(dark((l + r) / 2, b - 1)) << "shadowed bottom edge";
        // The top-left corner must be dark for the framed default button and must not be dark for
        // Exit.
        EXPECT_EQ(dark(l, t), button.framed) << "top left corner";
        EXPECT_EQ(at(r, (t + b) / 2), face) << "nothing right of it";
        EXPECT_EQ(at(l - 1, (t + b) / 2), face) << "nothing left of it";
    }

    // Etched lines: a shadow over a highlight, 219 units long.
    for (int y : {37, 80}) {
        SCOPED_TRACE("etched line at y " + std::to_string(y));
        // h is the height in pixels of one dialog unit; at least two rows are needed for the
        // shadow row and the highlight row below it.
        int l = units.X(7), r = units.X(226), t = units.Y(y), h = units.Y(y + 1) - t;
        ASSERT_GE(h, 2);
        // Checked at both ends and in the middle, each column must have face above it, dark then
        // light, and face below.
        for (int x : {l, (l + r) / 2, r - 1}) {
            EXPECT_EQ(at(x, t - 1), face);
            EXPECT_TRUE(dark(x, t)) << x;
            EXPECT_TRUE(light(x, t + 1)) << x;
            EXPECT_EQ(at(x, t + h), face);
        }
        // Face just outside both ends limits the line to 219 units.
        EXPECT_EQ(at(l - 1, t), face);
        EXPECT_EQ(at(r, t), face);
    }

    // The bitmap area names a bitmap that does not exist: nothing is drawn.
    {
        // Any pixel in this rectangle that differs from the face counts as painted.
        int l = units.X(253), t = units.Y(84), r = units.X(303), b = units.Y(97);
        int painted = 0;
        for (int y = t; y < b; y++)
            for (int x = l; x < r; x++)
                painted += at(x, y) != face;
        EXPECT_EQ(painted, 0) << "pixels drawn in the bitmap area at 253, 84";
    }

    // Texts: the description and the status line carry dark glyphs.
    auto inked = [&](int x, int y, int w, int h) {
        int count = 0;
        for (int j = units.Y(y); j < units.Y(y + h); j++)
            for (int i = units.X(x); i < units.X(x + w); i++)
                count += Brightness(at(i, j)) < 3 * 96;
        return count;
    };
    // More than 50 ink pixels in an area is taken as text drawn there.
    EXPECT_GT(inked(7, 8, 182, 24), 50) << "the variants handled";
    EXPECT_GT(inked(7, 87, 241, 8), 50) << "the status line";
}

// A path is shown as it is: every "&" in it is drawn, none taken for a mnemonic.
TEST_F(DialogRenderingTest, StatusLineShowsEveryAmpersandOfAPath)
{
    // With mnemonic handling each pair of ampersands would show as one, so four glyphs would fill
    // about half the width.
    const char* const PATH = "&&&&&&&&";
    CScannerDlg dlg;
    SIZE extent{};
    RECT status{};
    bool rendered = false;
    const std::string path = ArtefactPath("status_ampersands.png");
    RunWithDialog(dlg, [&] {
        HWND hwnd = dlg.m_hWnd;
        SendCall(hwnd, [&] {
            dlg.SetStatusText(PATH);
            HWND line = dlg.m_ctlStatus.m_hWnd;
            GetWindowRect(line, &status);
            // The control's screen rectangle is turned into client coordinates of the dialog,
            // keeping its size, so it lines up with the client area of the picture.
            POINT corner{status.left, status.top};
            ScreenToClient(hwnd, &corner);
            status =
                RECT{corner.x, corner.y, corner.x + status.right - status.left, corner.y + status.bottom - status.top};
            HDC dc = GetDC(line);
            // The extent is measured in the control's own font, which is selected into its DC and
            // put back afterwards.
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(line, WM_GETFONT, 0, 0)));
            // All eight characters of PATH are measured as literal text.
            GetTextExtentPoint32A(dc, PATH, 8, &extent);
            SelectObject(dc, old);
            ReleaseDC(line, dc);
            rendered = display::RenderWindowToPng(hwnd, path);
            return LRESULT(0);
        });
    });
    ASSERT_TRUE(rendered);
    ASSERT_GT(extent.cx, 0);
    Picture shown = Picture::Load(path);
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    const int top = frame + GetSystemMetrics(SM_CYCAPTION);
    int rightmostInk = -1;
    // Searches the status rectangle for the rightmost ink, kept as an offset from the control's
    // left edge.
    for (int y = status.top; y < status.bottom; y++)
        for (int x = status.left; x < status.right; x++)
            if (Brightness(shown.At(frame + x, top + y)) < 3 * 96)
                rightmostInk = std::max(rightmostInk, x - status.left);
    // Four ampersands would end near half the extent; eight must reach past three quarters of it
    // and no further than the whole.
    EXPECT_GT(rightmostInk, extent.cx * 3 / 4) << "eight ampersands drawn, not four";
    EXPECT_LE(rightmostInk, extent.cx);
}

// The minimised dialog paints its icon centred, rounding as the integer
// division does: toward zero.
TEST_F(DialogRenderingTest, MinimisedDialogCentresItsIcon)
{
    struct Case {
        int width;
        int height;
        POINT expected;
    };
    // Each expected offset is (size - 32 + 1) / 2 per axis: 36 gives 5 / 2 = 2, 35 gives 2, 34
    // gives 1, and 40 by 33 gives 4 and 1.
    const Case cases[] = {
        {36, 36, {2, 2}}, {35, 35, {2, 2}}, {34, 34, {1, 1}},
        {40, 33, {4, 1}}, {30, 30, {0, 0}},  // (30 - 32 + 1) / 2 truncates to 0, not -1
    };
    // The expected offsets hold only for a 32-pixel icon.
    ASSERT_EQ(GetSystemMetrics(SM_CXICON), 32);
    for (const Case& c : cases) {
        CScannerDlg dlg;
        std::vector<std::pair<int, int>> found;
        bool iconic = false;
        RunWithDialog(dlg, [&] {
            HWND hwnd = dlg.m_hWnd;
            SendCall(hwnd, [&] {
                RECT outer, client;
                GetWindowRect(hwnd, &outer);
                GetClientRect(hwnd, &client);
                // insetX is one side's border, and insetTop is the height above the client once
                // one bottom border is taken away.
                int insetX = (outer.right - outer.left - client.right) / 2;
                int insetTop = outer.bottom - outer.top - client.bottom - insetX;
                // The outer size is chosen so that the client becomes exactly width by height.
                SetWindowPos(hwnd, nullptr, 0, 0, c.width + 2 * insetX, c.height + insetTop + insetX,
                             SWP_NOMOVE | SWP_NOZORDER);
                ShowWindow(hwnd, SW_MINIMIZE);
                iconic = IsIconic(hwnd);
                std::string path =
                    ArtefactPath("minimised_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
                if (!display::RenderWindowToPng(hwnd, path))
                    return LRESULT(0);
                Picture shown = Picture::Load(path);
                // Every offset from -4 to 8 on each axis is tried against a face with the icon
                // drawn there, comparing the whole client block.
                for (int y = -4; y <= 8; y++)
                    for (int x = -4; x <= 8; x++)
                        if (shown.SameBlock(insetX, insetTop, IconOnFace(dlg.m_hIcon, c.width, c.height, x, y), 0, 0,
                                            c.width, c.height))
                            found.emplace_back(x, y);
                return LRESULT(0);
            });
        });
        EXPECT_TRUE(iconic);
        // Exactly one matching offset is expected; none, or more than one, fails.
        EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{c.expected.x, c.expected.y}}))
            << "client " << c.width << " x " << c.height;
    }
}

}  // namespace
