/*
 * Tests CHyperLink inside a headless display. CLinkDlg binds two template labels to CTestLink
 * objects and runs a list of steps inside its own modal loop. A step may set m_waitUntil to hold
 * back the next step until its condition holds, and the dialog ends with IDOK after the last step.
 * Input is posted the way the window system would route it, through Pointer, MovePointer and
 * PressKey. Results are read back from the link's answer to the colour request, the capture, the
 * focus, and the log that the xdg-open script written by OpenerExits appends each address to.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controls/hyper_link.h"
#include "controls/link_launch.h"
#include "platform/display/display.h"
#include "platform/machine/machine.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/resources.h"
#include "platform/user32/thread_call.h"
#include "tests/support/deadline.h"
#include "tests/support/input.h"
#include "tests/support/recording_programs.h"

using namespace win;
namespace fs = std::filesystem;

namespace {

// The resource id under which SetUpTestSuite registers LinkDialogTemplate, so that
// CDialog(LINK_DIALOG) finds the template.
constexpr UINT LINK_DIALOG = 300;
// The label CLinkDlg binds to m_wndLink. Its text, ADDRESS, is what the link opens, and what every
// logged address and the tooltip are compared against.
constexpr int LINK_ID = 1002;
constexpr int SECOND_LINK_ID = 1003;
constexpr int APPLY_ID = 1004;
const char* const ADDRESS = "http://www.example.org/";

// The application object. Its name is the caption the failure tests expect on the warning box, and
// its m_pMainWnd is set to the dialog around those runs.
CWinApp theApp("Orvane");

// Apply takes the focus first and Tab goes back to it; pressing it does nothing.
DialogTemplate LinkDialogTemplate()
{
    DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    dialog.cx = 200;
    dialog.cy = 60;
    dialog.caption = "Links";
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    const DWORD label = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
    // Each item gives its class, id and text, then its position and size in dialog units. The
    // first link sits at 7,30 and is 120 by 8, the rectangle the fitting test maps back to pixels.
    // The labels carry WS_GROUP and no WS_TABSTOP.
    dialog.items = {
        {"Button", APPLY_ID, "Apply", 0, 140, 7, 50, 14, button | BS_PUSHBUTTON, 0},
        {"Button", IDOK, "OK", 0, 140, 24, 50, 14, button | BS_DEFPUSHBUTTON, 0},
        {"Static", LINK_ID, ADDRESS, 0, 7, 30, 120, 8, label, 0},
        {"Static", SECOND_LINK_ID, "www.example.net", 0, 7, 42, 120, 8, label, 0},
    };
    return dialog;
}

// A link in a chosen style that lets tests see what it draws and holds.
class CTestLink : public CHyperLink {
public:
    // The style is stored before DDX_Control or SubclassWindow binds the label, so the binding
    // works with it.
    explicit CTestLink(DWORD dwStyle = LKS_DEFAULT) { m_dwLinkStyle = dwStyle; }

    DWORD Style() const { return m_dwLinkStyle; }
    bool Followed() const { return m_bFollowed; }
    HWND Tip() const { return m_wndTip.m_hWnd; }

    // The text colour the label is painted in: its dialog's answer to the
    // colour request, asked as painting asks it.
    COLORREF Colour()
    {
        // A device context of the label is handed to the parent in the colour request, as painting
        // would hand it; the handler's settings are then read back from it.
        HDC dc = ::win::GetDC(m_hWnd);
        const LRESULT brush =
            ::win::SendMessageA(::win::GetParent(m_hWnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                reinterpret_cast<LPARAM>(m_hWnd.load()));
        const COLORREF colour = GetTextColor(dc);
        // The null stock brush and transparent mode mean the label paints no background of its
        // own.
        EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH))) << "the dialog shows through";
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
        ::win::ReleaseDC(m_hWnd, dc);
        return colour;
    }
};

// Runs its steps in its modal loop and ends after the last.
class CLinkDlg : public CDialog, public DialogSteps {
public:
    // The second link takes its own style, so the cursor test can have one link load the hand and
    // the other not.
    explicit CLinkDlg(DWORD dwStyle = LKS_DEFAULT, DWORD dwSecondStyle = LKS_DEFAULT)
        : CDialog(LINK_DIALOG), m_wndLink(dwStyle), m_wndSecond(dwSecondStyle)
    {}

    CTestLink m_wndLink;
    CTestLink m_wndSecond;

protected:
    // Binds the template's labels to the two links during the dialog's data exchange, before
    // RunSteps is set going.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, LINK_ID, m_wndLink);
        DDX_Control(pDX, SECOND_LINK_ID, m_wndSecond);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The callback ends the dialog with IDOK after the last step. A DoModal that returns IDOK
        // therefore shows that no key or click closed the dialog earlier.
        RunSteps(m_hWnd, [this] { EndDialog(IDOK); });
        return TRUE;
    }
};

// Pointer input at a point of hwnd's client area, routed as the window system
// routes it: to the window holding the capture, else to hwnd with a cursor
// request first.
void Pointer(UINT message, HWND hwnd, int x, int y)
{
    POINT point{x, y};
    HWND capture = GetCapture();
    HWND target = capture != nullptr ? capture : hwnd;
    // The point goes from hwnd's client area to the screen and back into the target's, so a label
    // holding the capture gets coordinates relative to itself. For example, Leave at -5,30 of the
    // link stays -5,30 for the captured link.
    ClientToScreen(hwnd, &point);
    ScreenToClient(target, &point);
    // The cursor request is sent at once, before the move is posted, and only when no window holds
    // the capture.
    if (message == WM_MOUSEMOVE && capture == nullptr)
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(HTCLIENT), WM_MOUSEMOVE));
    // Posted, so it is handled when the modal loop next takes messages, after the step returns.
    // MK_LBUTTON goes only with a press, and negative coordinates travel as 16-bit values.
    PostMessageA(target, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(WORD(point.x), WORD(point.y)));
}

// The texts of a window's children, one after another.
std::string ChildTexts(HWND hwnd)
{
    // The texts are joined with nothing between them and each is cut at 511 characters; callers
    // only search the result.
    std::string texts;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char text[512];
        GetWindowTextA(child, text, sizeof text);
        texts += text;
    }
    return texts;
}

// Every test runs headless, on a machine without any registered web-page
// program, with an xdg-open on PATH that logs each address it is given.
class HyperLinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The headless display and the template registration are set up once for the whole suite;
        // each test's machine comes from SetUp.
        display::UseHeadless();
        ResourceSet resources;
        resources.dialogs[LINK_DIALOG] = LinkDialogTemplate();
        RegisterModuleResources(AfxGetResourceHandle(), resources);
    }

    void SetUp() override
    {
        // A new, empty machine prefix inside this test's programs folder is made current, so no
        // registry state carries over from one test to the next.
        fs::create_directories(m_programs.dir() / "machine");
        machine::Use(machine::Machine::OpenPrefix(m_programs.dir() / "machine"));
        // Every test starts with an opener that succeeds; the failure tests call OpenerExits
        // again.
        OpenerExits(0);
    }

    // The opener answers with exitCode from now on (0 opens, 3 finds no program);
    // with held, only once Release() is called, and it says when it is done.
    void OpenerExits(int exitCode, bool held = false)
    {
        // The script is rewritten whole on each call, so the last call decides its behaviour.
        fs::path opener = m_programs.bin() / "xdg-open";
        std::ofstream script(opener);
        // The first argument and a newline are appended to the log before anything else, so Opened
        // counts a launch even while the opener is still held.
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Log().string() << "'\n";
        // When held, the script polls every 0.02 seconds for the release mark, then touches the
        // done mark before exiting, so OpenerDone turns true just before the exit code is
        // returned.
        if (held)
            script << "while [ ! -e '" << ReleaseMark().string() << "' ]; do sleep 0.02; done\ntouch '"
                   << DoneMark().string() << "'\n";
        script << "exit " << exitCode << "\n";
        script.close();
        // owner_all makes the script executable by its owner.
        fs::permissions(opener, fs::perms::owner_all);
    }

    // An empty file is enough, since the script only tests that the mark exists.
    void ReleaseOpener() const { std::ofstream{ReleaseMark()}; }
    bool OpenerDone() const { return fs::exists(DoneMark()); }

    // One line per launch, in launch order; with no log yet the stream fails and the list is
    // empty.
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> lines;
        std::ifstream in(Log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path Log() const { return m_programs.dir() / "opened.log"; }
    fs::path ReleaseMark() const { return m_programs.dir() / "release"; }
    fs::path DoneMark() const { return m_programs.dir() / "done"; }

    // Gives dir() and bin(), under which the machine, the script, its log and its marks are all
    // placed.
    RecordingPrograms m_programs;
};

TEST_F(HyperLinkTest, BindingTakesTheTextAsAddressAndGivesTheLabelTheLinkFontAndTooltip)
{
    struct Case {
        const char* name;
        DWORD style;
        BYTE underline;
    } cases[] = {
        {"default style underlines", LKS_DEFAULT, 1},
        {"without LKS_UNDERLINE the link font is plain", LKS_FITTOTEXT | LKS_FOCUSONCLICK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLinkDlg dlg(c.style);
        dlg.m_steps = {[&] {
            CTestLink& link = dlg.m_wndLink;
            // The runtime class must report CHyperLink while still being a kind of CStatic.
            EXPECT_STREQ(link.GetRuntimeClass()->m_lpszClassName, "CHyperLink");
            EXPECT_TRUE(link.IsKindOf(RUNTIME_CLASS(CStatic)));

            LOGFONT dialogFont{}, linkFont{};
            dlg.GetFont()->GetLogFont(&dialogFont);
            ASSERT_NE(link.GetFont(), nullptr);
            // Compared by handle: the label must hold a font object of its own, not the dialog's.
            ASSERT_NE(HFONT(*link.GetFont()), HFONT(*dlg.GetFont())) << "the label has a font of its own";
            link.GetFont()->GetLogFont(&linkFont);
            EXPECT_EQ(linkFont.lfUnderline, c.underline);
            // The dialog's LOGFONT, with only the expected underline set, must match the link's
            // byte for byte, so height, weight and face carry over unchanged.
            dialogFont.lfUnderline = c.underline;
            EXPECT_EQ(std::memcmp(&linkFont, &dialogFont, sizeof(LOGFONT)), 0) << "only the underline differs";

            // A link that is not yet visited, hot or selected paints in g_crNormal.
            EXPECT_EQ(link.Colour(), g_crNormal);

            HWND tip = link.Tip();
            ASSERT_TRUE(IsWindow(tip));
            // The tooltip carries exactly one tool.
            EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
        }};
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
}

TEST_F(HyperLinkTest, LabelInADialogIsFittedToItsTextKeepingItsLeftAndTop)
{
    CLinkDlg dlg;
    dlg.m_steps = {[&] {
        // The template's rectangle for the link, 7,30 to 127,38 in dialog units, is turned into
        // pixels for comparison.
        RECT placed{7, 30, 127, 38};
        MapDialogRect(dlg.m_hWnd, &placed);
        CRect window, client;
        dlg.m_wndLink.GetWindowRect(&window);
        // Both rectangles are taken in the dialog's client area, where the template placed the
        // label.
        dlg.ScreenToClient(&window);
        dlg.m_wndLink.GetClientRect(&client);

        CDC* dc = dlg.m_wndLink.GetDC();
        // The extent is measured in the link's own font, the one the fitted client area is
        // compared with.
        CFont* previous = dc->SelectObject(dlg.m_wndLink.GetFont());
        const CSize extent = dc->GetTextExtent(CString(ADDRESS));
        dc->SelectObject(previous);
        dlg.m_wndLink.ReleaseDC(dc);

        EXPECT_EQ(window.left, placed.left);
        EXPECT_EQ(window.top, placed.top);
        EXPECT_EQ(client.Width(), extent.cx);
        EXPECT_EQ(client.Height(), extent.cy);
        // Makes sure the fitting changed something: the template's 120 units are not the width of
        // ADDRESS.
        EXPECT_NE(window.Width(), placed.right - placed.left) << "the template's width is not the text's";
    }};
    dlg.DoModal();
}

// Labels made directly, in pixels, with a font of a known size.
class HyperLinkFitTest : public HyperLinkTest {
protected:
    void SetUp() override
    {
        HyperLinkTest::SetUp();
        // An invisible popup 400 by 200 at 100,100 holds the labels; destroying it in TearDown
        // takes the labels with it.
        m_parent = CreateWindowExA(0, "Static", "", WS_POPUP, 100, 100, 400, 200, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override { DestroyWindow(m_parent); }

    // A label at 10, 20 of the parent, bound to link.
    HWND MakeLabel(CTestLink& link, DWORD style, int width, int height, HFONT font, const char* text = "example.org")
    {
        HWND label = CreateWindowExA(0, "Static", text, WS_CHILD | WS_VISIBLE | style, 10, 20, width, height, m_parent,
                                     nullptr, nullptr, nullptr);
        // The font goes in without a redraw and before subclassing, so the binding sees this font.
        // With none, the label keeps whatever default it has.
        if (font != nullptr)
            SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        EXPECT_TRUE(link.SubclassWindow(label));
        return label;
    }

    CRect RectInParent(HWND label)
    {
        CRect rect;
        GetWindowRect(label, &rect);
        // Converted corner by corner, since ScreenToClient converts points.
        POINT topLeft{rect.left, rect.top}, bottomRight{rect.right, rect.bottom};
        ScreenToClient(m_parent, &topLeft);
        ScreenToClient(m_parent, &bottomRight);
        return CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }

    static HFONT Font(int height)
    {
        LOGFONTA lf{};
        // A negative height asks for a character height of that many pixels.
        lf.lfHeight = height;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        return CreateFontIndirectA(&lf);
    }

    static SIZE Extent(HFONT font, const char* text)
    {
        // Measured on the device context GetDC(nullptr) gives for the screen.
        HDC dc = GetDC(nullptr);
        HGDIOBJ previous = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &extent);
        SelectObject(dc, previous);
        ReleaseDC(nullptr, dc);
        return extent;
    }

    HWND m_parent = nullptr;
};

TEST_F(HyperLinkFitTest, EachAlignmentFitsTheLabelToItsText)
{
    HFONT font = Font(-11);
    const char* text = "example.org";
    // The test expects the link to draw in an underlined copy of the label's font, so the extent
    // is measured in that copy too.
    LOGFONTA underlined{};
    GetObjectA(font, sizeof underlined, &underlined);
    underlined.lfUnderline = 1;
    HFONT linkFont = CreateFontIndirectA(&underlined);
    const SIZE e = Extent(linkFont, text);
    // The text must fit within 200 pixels so that those cases shrink the label rather than grow
    // it.
    ASSERT_LT(e.cx, 200);
    // With the label 20 wide and e.cx at 60, (20 - 60) / 2 is -20, so the left edge goes to -10
    // and the right to 50, 60 wide in all.
    const int wideLeft = 10 + (20 - e.cx) / 2;  // negative shrink: the label grows both ways

    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        int width;
        int height;
        CRect expected;  // in the parent's client area; borders add 2 each way for WS_EX_CLIENTEDGE
    } cases[] = {
        {"left keeps its left and top edges", SS_LEFT, 0, 200, 30, CRect(10, 20, 10 + e.cx, 20 + e.cy)},
        {"centred shrinks evenly on both sides", SS_CENTER, 0, 200, 30,
         CRect(10 + (200 - e.cx) / 2, 20, 210 - (200 - e.cx) / 2, 20 + e.cy)},
        {"right keeps its right edge", SS_RIGHT, 0, 200, 30, CRect(210 - e.cx, 20, 210, 20 + e.cy)},
        {"centred text wider than the label grows it both ways", SS_CENTER, 0, 20, 30,
         CRect(wideLeft, 20, 30 - (20 - e.cx) / 2, 20 + e.cy)},
        {"a bordered label's client area becomes the text", SS_LEFT, WS_EX_CLIENTEDGE, 200, 30,
         CRect(10, 20, 10 + e.cx + 4, 20 + e.cy + 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestLink link;
        // Each label is made at 10,20 with its own style and extended style, and bound straight
        // away.
        HWND label = CreateWindowExA(c.exStyle, "Static", text, WS_CHILD | WS_VISIBLE | c.style, 10, 20, c.width,
                                     c.height, m_parent, nullptr, nullptr, nullptr);
        SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ASSERT_TRUE(link.SubclassWindow(label));
        // For example, centred with e.cx at 60: (200 - 60) / 2 is 70, so the label runs from 80 to
        // 140. With WS_EX_CLIENTEDGE it ends up 4 wider and 4 taller than the text.
        const CRect rect = RectInParent(label);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
        CRect client;
        link.GetClientRect(&client);
        // In every case the client height, borders excluded, equals the text's height.
        EXPECT_EQ(client.Height(), e.cy);
    }
    DeleteObject(linkFont);
    DeleteObject(font);
}

TEST_F(HyperLinkFitTest, CentredImageLabelLosesHalfTheSpareHeightAtTopAndBottom)
{
    // A font whose text is 8 pixels high.
    HFONT font = nullptr;
    // Tries character heights of 4 to 12 pixels and keeps the first font whose underlined text
    // measures 8 high, deleting each rejected candidate along the way.
    for (int height = -4; height >= -12 && font == nullptr; --height) {
        HFONT candidate = Font(height);
        LOGFONTA lf{};
        GetObjectA(candidate, sizeof lf, &lf);
        lf.lfUnderline = 1;
        HFONT underlined = CreateFontIndirectA(&lf);
        if (Extent(underlined, "example.org").cy == 8)
            font = candidate;
        else
            DeleteObject(candidate);
        DeleteObject(underlined);
    }
    ASSERT_NE(font, nullptr) << "no installed font gives text 8 pixels high";

    CTestLink link;
    HWND label = MakeLabel(link, SS_LEFT | SS_CENTERIMAGE, 200, 13, font);
    const CRect rect = RectInParent(label);
    // The label is 13 high and the text 8, leaving 5 spare. Half of that, 2 in integer division,
    // comes off each end: the top becomes 20 + 2 = 22 and the bottom 33 - 2 = 31.
    EXPECT_EQ(rect.top, 22);
    EXPECT_EQ(rect.bottom, 31);
    // The left edge stays at 10, as SS_LEFT asks.
    EXPECT_EQ(rect.left, 10);
    link.DestroyWindow();
    DeleteObject(font);
}

TEST_F(HyperLinkFitTest, LabelWithoutAFontIsNeitherUnderlinedNorResized)
{
    CTestLink link;
    HWND label = MakeLabel(link, SS_LEFT, 200, 13, nullptr);
    // No WM_SETFONT was sent, so there is no font to underline or measure.
    EXPECT_EQ(link.GetFont(), nullptr);
    const CRect rect = RectInParent(label);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 210);
    EXPECT_EQ(rect.bottom, 33);
    // The style is read after binding, so this checks that the binding rewrote m_dwLinkStyle when
    // it found no font.
    EXPECT_EQ(link.Style(), LKS_UNDERLINE | LKS_FOCUSONCLICK) << "fitting is given up";
    EXPECT_EQ(SendMessageA(link.Tip(), TTM_GETTOOLCOUNT, 0, 0), 1) << "the tooltip is still there";
    link.DestroyWindow();
}

TEST_F(HyperLinkTest, HandCursorIsLoadedOnceAndSharedByEveryLink)
{
    // g_hHandCursor is a global shared by every link and every test; clearing it lets this test
    // watch it being loaded.
    g_hHandCursor = nullptr;
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);

    // Neither link loads it: the cursor request is not answered.
    CLinkDlg without(LKS_DEFAULT | LKS_NOHANDCURSOR, LKS_DEFAULT | LKS_NOHANDCURSOR);
    without.m_steps = {[&] {
        EXPECT_EQ(g_hHandCursor, nullptr);
        SetCursor(arrow);
        // FALSE means the link leaves the cursor request unanswered, so the cursor stays as it
        // was.
        EXPECT_EQ(without.m_wndLink.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(without.m_wndLink.m_hWnd.load()),
                                                MAKELPARAM(WORD(HTCLIENT), WM_MOUSEMOVE)),
                  FALSE);
    }};
    without.DoModal();

    // The first link loads the display's hand; the second, though it loads
    // none itself, shows it too.
    HCURSOR hand = nullptr;
    CLinkDlg first(LKS_DEFAULT, LKS_DEFAULT | LKS_NOHANDCURSOR);
    first.m_steps = {
        [&] {
            hand = g_hHandCursor;
            // The handle the first link stored must be the one LoadCursorA gives for IDC_HAND.
            EXPECT_EQ(hand, LoadCursorA(nullptr, IDC_HAND));
            SetCursor(arrow);
            // The move goes to the second link, which loaded nothing itself; the next step checks
            // that it still shows the shared hand.
            Pointer(WM_MOUSEMOVE, first.m_wndSecond.m_hWnd, 1, 1);
        },
        [&] { EXPECT_EQ(GetCursor(), hand); },
    };
    first.DoModal();
    ASSERT_NE(hand, nullptr);

    CLinkDlg again;
    // A third dialog with default links finds the global already set and keeps the same handle.
    again.m_steps = {[&] { EXPECT_EQ(g_hHandCursor, hand) << "loaded once, then reused"; }};
    again.DoModal();
}

// The pointer as the display reports it, at a screen point over the dialog.
void MovePointer(HWND dialog, POINT screen)
{
    // Unlike Pointer, the event enters through the display host with screen coordinates, so the
    // window system itself picks the window under the point.
    display::InputEvent event;
    event.kind = display::InputKind::MouseMove;
    event.window = dialog;
    event.screenX = screen.x;
    event.screenY = screen.y;
    display::CurrentHost()->Input(event);
}

TEST_F(HyperLinkTest, HandShowsOverTheLinkOnly)
{
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    CLinkDlg dlg;
    POINT overLink{}, overCaption{};
    dlg.m_steps = {
        [&] {
            RECT link, frame;
            ::win::GetWindowRect(dlg.m_wndLink.m_hWnd, &link);
            ::win::GetWindowRect(dlg.m_hWnd, &frame);
            // Two pixels in from the link's left edge, halfway down.
            overLink = POINT{link.left + 2, (link.top + link.bottom) / 2};
            // Across the middle of the frame and just below half the caption's height, so over the
            // title bar and clear of every control.
            overCaption = POINT{(frame.left + frame.right) / 2, frame.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2};
            SetCursor(arrow);
            MovePointer(dlg.m_hWnd, overLink);
        },
        [&] {
            EXPECT_EQ(GetCursor(), g_hHandCursor);
            // Entering the link makes it take the capture, so the next move still reaches it.
            EXPECT_EQ(GetCapture(), dlg.m_wndLink.m_hWnd) << "hot";
            MovePointer(dlg.m_hWnd, overCaption);
        },
        [&] {
            EXPECT_EQ(GetCapture(), nullptr);
            // Moving off the link releases the capture, and the cursor is the arrow again.
            EXPECT_EQ(GetCursor(), arrow) << "off the link, over the caption";
        },
    };
    dlg.DoModal();
}

enum class Act {
    Enter,          // pointer moves onto the label
    Inside,         // and on within it
    Leave,          // and off it
    Press,          // left button down on the label
    Release,        // left button up on the label
    PressOnDialog,  // left button down on the dialog's background
    Space,          // space bar, to whatever has the focus
    OtherKey,       // 'A', likewise
    TabAway,        // Tab, which moves the focus on from the label
};

// What must hold after an act. colour is read through Colour, captured and focused say whether the
// link holds the capture and the focus, and opens is the number of logged launches.
struct Expect {
    COLORREF colour;
    bool captured;
    size_t opens;
    bool focused;
};

struct Row {
    Act act;
    Expect expect;
};

void Perform(CLinkDlg& dlg, Act act)
{
    HWND link = dlg.m_wndLink.m_hWnd;
    switch (act) {
    case Act::Enter:
        Pointer(WM_MOUSEMOVE, link, 2, 2);
        break;
    case Act::Inside:
        Pointer(WM_MOUSEMOVE, link, 4, 3);
        break;
    case Act::Leave:
        // Left of the label and below it; while the link holds the capture it still receives this
        // move.
        Pointer(WM_MOUSEMOVE, link, -5, 30);
        break;
    case Act::Press:
        Pointer(WM_LBUTTONDOWN, link, 2, 2);
        break;
    case Act::Release:
        Pointer(WM_LBUTTONUP, link, 2, 2);
        break;
    case Act::PressOnDialog:
        // Client point 3,3 of the dialog, above and to the left of every control in the template.
        Pointer(WM_LBUTTONDOWN, dlg.m_hWnd, 3, 3);
        break;
    case Act::Space:
        // PressKey delivers to whatever has the focus, which is Apply unless a press has given it
        // to the link.
        PressKey(VK_SPACE);
        break;
    case Act::OtherKey:
        PressKey('A');
        break;
    case Act::TabAway:
        PressKey(VK_TAB);
        break;
    }
}

TEST_F(HyperLinkTest, StateFollowsPointerFocusAndOpeningAndChoosesTheColour)
{
    // Cold, uncaptured, unopened and unfocused, the state a fresh link starts in.
    const Expect normal{g_crNormal, false, 0, false};
    struct Case {
        const char* name;
        DWORD style;
        // Rows are played in order against one dialog. In the click case, for example, the press
        // selects and focuses the link, the release opens once, and only Tab, taking the focus
        // away, turns the colour to g_crFollowed.
        std::vector<Row> rows;
    } cases[] = {
        {"default style never shows the hot colour, yet entering captures the mouse",
         LKS_DEFAULT,
         {{Act::Enter, {g_crNormal, true, 0, false}},
          {Act::Inside, {g_crNormal, true, 0, false}},
          {Act::Leave, normal},
          {Act::Enter, {g_crNormal, true, 0, false}}}},
        {"hot colour while the pointer is over, and ahead of selected",
         LKS_DEFAULT | LKS_HOTCOLOR,
         {{Act::Enter, {g_crHot, true, 0, false}},
          {Act::Press, {g_crHot, true, 0, true}},
          {Act::Release, {g_crHot, true, 1, true}},
          {Act::Leave, {g_crSelected, false, 1, true}}}},
        {"click: selected at once, opens on release, followed once the focus leaves",
         LKS_DEFAULT,
         {{Act::Enter, {g_crNormal, true, 0, false}},
          {Act::Press, {g_crSelected, true, 0, true}},
          {Act::Release, {g_crSelected, true, 1, true}},
          {Act::Leave, {g_crSelected, false, 1, true}},
          {Act::TabAway, {g_crFollowed, false, 1, false}},
          {Act::Enter, {g_crFollowed, true, 1, false}},
          {Act::Press, {g_crSelected, true, 1, true}},
          {Act::TabAway, {g_crFollowed, false, 1, false}}}},
        {"without the select colour a followed link shows followed while focused",
         LKS_DEFAULT | LKS_NOSELECTCOLOR,
         {{Act::Enter, {g_crNormal, true, 0, false}},
          {Act::Press, {g_crNormal, true, 0, true}},
          {Act::Release, {g_crFollowed, true, 1, true}}}},
        {"open on press opens as the button goes down and not again as it comes up",
         LKS_DEFAULT | LKS_OPENONPRESS,
         {{Act::Enter, {g_crNormal, true, 0, false}},
          {Act::Press, {g_crSelected, true, 1, true}},
          {Act::Release, {g_crSelected, true, 1, true}}}},
        {"without focus on click a press selects but leaves the focus",
         LKS_UNDERLINE | LKS_FITTOTEXT,
         {{Act::Enter, {g_crNormal, true, 0, false}},
          {Act::Press, {g_crSelected, true, 0, false}},
          {Act::Release, {g_crSelected, true, 1, false}},
          {Act::Space, {g_crSelected, true, 1, false}}}},
        {"release over a selected label opens though the press began elsewhere",
         LKS_DEFAULT,
         {{Act::Enter, {g_crNormal, true, 0, false}},
          {Act::Press, {g_crSelected, true, 0, true}},
          {Act::Release, {g_crSelected, true, 1, true}},
          {Act::Leave, {g_crSelected, false, 1, true}},
          {Act::PressOnDialog, {g_crSelected, false, 1, true}},
          {Act::Enter, {g_crSelected, true, 1, true}},
          {Act::Release, {g_crSelected, true, 2, true}}}},
        {"space opens only while the label has the focus; other keys do nothing",
         LKS_DEFAULT,
         {{Act::Space, normal},
          {Act::Enter, {g_crNormal, true, 0, false}},
          {Act::Press, {g_crSelected, true, 0, true}},
          {Act::Release, {g_crSelected, true, 1, true}},
          {Act::Space, {g_crSelected, true, 2, true}},
          {Act::OtherKey, {g_crSelected, true, 2, true}},
          {Act::TabAway, {g_crFollowed, false, 2, false}},
          {Act::Space, {g_crFollowed, false, 2, false}}}},
        {"losing the focus gives up the capture, so later movement elsewhere leaves it cold",
         LKS_DEFAULT | LKS_HOTCOLOR,
         {{Act::Enter, {g_crHot, true, 0, false}},
          {Act::Press, {g_crHot, true, 0, true}},
          {Act::TabAway, {g_crNormal, false, 0, false}},
          {Act::PressOnDialog, normal}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed for each case, so each case counts its own opens from zero.
        std::remove(Log().c_str());
        CLinkDlg dlg(c.style);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const Row& row = c.rows[i];
            // Each row becomes two steps, the act and then the check, so the check runs only after
            // the modal loop has handled the posted input. The lambdas keep references to the
            // rows, which outlive DoModal.
            dlg.m_steps.push_back([this, &dlg, &row] {
                Perform(dlg, row.act);
                // An open that the row expects has happened once the opener ran and the link is
                // followed (every opener here succeeds).
                dlg.m_waitUntil = [this, &dlg, &row] {
                    return Opened().size() >= row.expect.opens && (row.expect.opens == 0 || dlg.m_wndLink.Followed());
                };
            });
            dlg.m_steps.push_back([this, &dlg, &row, i] {
                SCOPED_TRACE("after row " + std::to_string(i + 1));
                HWND link = dlg.m_wndLink.m_hWnd;
                EXPECT_EQ(dlg.m_wndLink.Colour(), row.expect.colour);
                EXPECT_EQ(GetCapture() == link, row.expect.captured);
                EXPECT_EQ(GetFocus() == link, row.expect.focused);
                EXPECT_EQ(Opened().size(), row.expect.opens);
            });
        }
        EXPECT_EQ(dlg.DoModal(), IDOK) << "no key or click ended the dialog";
        // Whatever was opened must be the first label's text.
        for (const std::string& address : Opened())
            EXPECT_EQ(address, ADDRESS);
    }
}

TEST_F(HyperLinkTest, FailedOpenWarnsWithTheReasonAndLeavesTheLinkUnfollowed)
{
    // Exit code 3 makes every launch fail.
    OpenerExits(3);
    CLinkDlg dlg;
    std::string boxCaption, boxText;
    bool ownerDisabled = false;
    dlg.m_steps = {
        [&] { Perform(dlg, Act::Enter); },
        [&] { Perform(dlg, Act::Press); },
        [&] {
            Perform(dlg, Act::Release);
            // The next step waits until some window other than the dialog is active, which is the
            // warning box.
            dlg.m_waitUntil = [&] { return GetActiveWindow() != dlg.m_hWnd; };
        },
        // Runs in the warning box's own loop.
        [&] {
            HWND box = GetActiveWindow();
            ASSERT_NE(box, dlg.m_hWnd);
            char caption[256];
            GetWindowTextA(box, caption, sizeof caption);
            boxCaption = caption;
            boxText = ChildTexts(box);
            // The box is modal to the dialog, so the dialog must be disabled while the box shows.
            ownerDisabled = !IsWindowEnabled(dlg.m_hWnd);
            // Return dismisses the box, so the dialog's own loop goes on.
            PressKey(VK_RETURN);
        },
        [&] { Perform(dlg, Act::TabAway); },
        [&] {
            // After the failure and a Tab away, the link is cold again rather than followed.
            EXPECT_EQ(dlg.m_wndLink.Colour(), g_crNormal);
            EXPECT_EQ(Opened().size(), 1u);
        },
    };
    // The dialog is the main window only for this run, and is cleared again before it goes out of
    // scope.
    theApp.m_pMainWnd = &dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    theApp.m_pMainWnd = nullptr;
    // The box must contain the text OpenErrorText gives for the code passed here, and must carry
    // the application's name as its caption.
    EXPECT_NE(boxText.find(std::string(OpenErrorText(31))), std::string::npos) << boxText;
    EXPECT_EQ(boxCaption, "Orvane");
    EXPECT_TRUE(ownerDisabled);
}

TEST_F(HyperLinkTest, DialogKeepsRunningWhileTheOpenerRunsAndWarnsWhenItFails)
{
    // This launch fails as well, but only once released, so the test can look at the dialog while
    // the launch is pending.
    OpenerExits(3, true);
    CLinkDlg dlg;
    std::string boxText;
    int stepsWhileOpening = 0;
    dlg.m_steps = {
        [&] { Perform(dlg, Act::Enter); },
        [&] { Perform(dlg, Act::Press); },
        [&] {
            Perform(dlg, Act::Release);
            // The log line shows that the opener has started; it now waits for the release mark.
            dlg.m_waitUntil = [&] { return Opened().size() == 1; };
        },
        // The opener now waits; the dialog's loop goes on meanwhile.
        [&] { ++stepsWhileOpening; },
        [&] { ++stepsWhileOpening; },
        [&] {
            EXPECT_FALSE(OpenerDone());
            EXPECT_EQ(GetActiveWindow(), dlg.m_hWnd) << "no box before the opener has answered";
            // Still selected from the press: neither followed nor warned yet.
            EXPECT_EQ(dlg.m_wndLink.Colour(), g_crSelected);
            ReleaseOpener();
            // Once released, the next step waits for the warning box.
            dlg.m_waitUntil = [&] { return GetActiveWindow() != dlg.m_hWnd; };
        },
        [&] {
            boxText = ChildTexts(GetActiveWindow());
            PressKey(VK_RETURN);
        },
        [&] { EXPECT_FALSE(dlg.m_wndLink.Followed()); },
    };
    theApp.m_pMainWnd = &dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    theApp.m_pMainWnd = nullptr;
    EXPECT_EQ(stepsWhileOpening, 2);
    EXPECT_NE(boxText.find(std::string(OpenErrorText(31))), std::string::npos) << boxText;
}

// The opener of a link whose dialog has closed answers to nobody: no box, and
// nothing touches the destroyed label.
TEST_F(HyperLinkTest, OpenerThatOutlivesItsDialogIsNotAnswered)
{
    // The opener is held, so the dialog can close while the launch is still running.
    OpenerExits(3, true);
    {
        CLinkDlg dlg;
        dlg.m_steps = {
            [&] { Perform(dlg, Act::Enter); },
            [&] { Perform(dlg, Act::Press); },
            [&] {
                Perform(dlg, Act::Release);
                // After this last step the dialog ends, although the opener has not answered.
                dlg.m_waitUntil = [&] { return Opened().size() == 1; };
            },
        };
        theApp.m_pMainWnd = &dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        theApp.m_pMainWnd = nullptr;
    }
    ReleaseOpener();
    // The done mark shows that the opener exited after its dialog was gone.
    ASSERT_TRUE(WaitUntil([this] { return OpenerDone(); }, "the opener to finish", std::chrono::milliseconds(5)));

    CLinkDlg next;
    HWND active = nullptr;
    HWND shown = nullptr;
    next.m_steps = {
        [&] {
            // The next dialog idles for 300 milliseconds, a span in which a late answer could
            // bring up a box.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            next.m_waitUntil = [until] { return std::chrono::steady_clock::now() >= until; };
        },
        [&] {
            active = GetActiveWindow();
            shown = next.m_hWnd;
        },
    };
    EXPECT_EQ(next.DoModal(), IDOK);
    // The dialog itself is still the active window at the end, so no box came up.
    EXPECT_EQ(active, shown) << "no warning box came up";
}

TEST_F(HyperLinkTest, TooltipShowsTheAddressOnceThePointerRestsAndHidesOnAPress)
{
    CLinkDlg dlg;
    std::string shown;
    dlg.m_steps = {
        [&] { Perform(dlg, Act::Enter); },
        [&] {
            // Let the tooltip's delay run out, taking messages as the loop would.
            HWND tip = dlg.m_wndLink.Tip();
            // Up to 1000 rounds of 5 milliseconds, about five seconds, taking messages so the
            // tooltip's delay can run out.
            for (int tries = 0; tries < 1000 && !IsWindowVisible(tip); ++tries) {
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&msg);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(IsWindowVisible(tip));
            char text[256];
            GetWindowTextA(tip, text, sizeof text);
            shown = text;
            // The press must hide the tip, which the next step checks.
            Perform(dlg, Act::Press);
        },
        [&] { EXPECT_FALSE(IsWindowVisible(dlg.m_wndLink.Tip())); },
        [&] {
            Perform(dlg, Act::Release);
            // Waits for the open to finish, so nothing is pending when the dialog ends.
            dlg.m_waitUntil = [&] { return dlg.m_wndLink.Followed(); };
        },
    };
    dlg.DoModal();
    EXPECT_EQ(shown, ADDRESS);
}

// Whether pixel (0xRRGGBB) is colour laid over background at some strength,
// as the smoothed edges of text are.
bool IsTintOf(std::uint32_t pixel, COLORREF colour, COLORREF background)
{
    const int have[3] = {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
    const int full[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    const int ground[3] = {GetRValue(background), GetGValue(background), GetBValue(background)};
    // The channel where colour and background differ most gives the steadiest measure of strength.
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(full[i] - ground[i]) > std::abs(full[widest] - ground[widest]))
            widest = i;
    // For example, colour 0,0,255 on ground 240,240,240: red differs most, so a pixel with red 120
    // has strength (120 - 240) / (0 - 240) = 0.5. Its green and blue must then lie within 16 of
    // 120 and 247.5.
    const double strength = double(have[widest] - ground[widest]) / (full[widest] - ground[widest]);
    // Below half strength a pixel counts as background; the small margin above 1 allows for
    // rounding.
    if (strength < 0.5 || strength > 1.01)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(have[i] - (ground[i] + strength * (full[i] - ground[i]))) > 16)
            return false;
    return true;
}

// Renders the dialog and counts the label's pixels drawn in colour.
int PixelsOf(CLinkDlg& dlg, COLORREF colour, const fs::path& png)
{
    // Renders the dialog to a PNG and loads it back with cairo.
    EXPECT_TRUE(display::RenderWindowToPng(dlg.m_hWnd, png.string()));
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    CRect dialog, label;
    dlg.GetWindowRect(&dialog);
    dlg.m_wndLink.GetWindowRect(&label);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    int count = 0;
    // The label's window rectangle, less the dialog's top-left corner, gives the label's place in
    // the image.
    for (int y = label.top - dialog.top; y < label.bottom - dialog.top; ++y)
        for (int x = label.left - dialog.left; x < label.right - dialog.left; ++x) {
            // cairo keeps each pixel as a native 32-bit word with alpha in the top byte, so
            // masking leaves 0xRRGGBB.
            const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            // Smoothed edges are judged against the dialog face colour.
            if (IsTintOf(pixel & 0xFFFFFF, colour, GetSysColor(COLOR_BTNFACE)))
                ++count;
        }
    cairo_surface_destroy(image);
    return count;
}

TEST_F(HyperLinkTest, LabelIsPaintedUnderlinedInTheColourOfItsState)
{
    CLinkDlg dlg;
    const fs::path png = m_programs.dir() / "dialog.png";
    int width = 0, normalBefore = 0, selectedBefore = 0, selectedAfter = 0;
    dlg.m_steps = {
        [&] {
            CRect label;
            // The label's width. An underline in a colour spans all of it, so at least that many
            // pixels in that colour are expected.
            dlg.m_wndLink.GetClientRect(&label);
            width = label.Width();
            normalBefore = PixelsOf(dlg, g_crNormal, png);
            selectedBefore = PixelsOf(dlg, g_crSelected, png);
            Perform(dlg, Act::Enter);
            // Entering and pressing select the link; the count is taken in the next step, after
            // the loop has painted.
            Perform(dlg, Act::Press);
        },
        [&] { selectedAfter = PixelsOf(dlg, g_crSelected, png); },
    };
    dlg.DoModal();
    EXPECT_GE(normalBefore, width) << "text and its underline in the normal colour";
    // Before the press, nothing is drawn in the selected colour.
    EXPECT_EQ(selectedBefore, 0);
    EXPECT_GE(selectedAfter, width);
}

}  // namespace
