/*
 * Checks that a window object bound to an existing control with SubclassWindow receives Win32
 * messages through its message map. A probe window logs each handler call with its unpacked
 * parameters, so one SendMessageA per case must give exactly one log line and the expected result.
 * A label with a reflected colour handler checks that a parent's WM_CTLCOLORSTATIC reaches the
 * child, and that the platform default applies when the child gives no brush. Each test gets a
 * fresh popup parent and a child static from the fixture, and the last tests cover unbinding by
 * destruction and by Detach.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework.h"

using namespace win;

namespace {

// Records every mapped message it receives, with its unpacked parameters.
class CProbeWnd : public CWnd {
public:
    // One line per handled message, cleared by the caller before each send, so a test can tell
    // both which handler ran and that only one ran.
    std::vector<std::string> m_log;
    // Returned by OnQueryDragIcon; it is only compared against the WM_QUERYDRAGICON result, never
    // used as an icon.
    HICON m_dragIcon = reinterpret_cast<HICON>(0x1234);

protected:
    void Record(const std::string& line) { m_log.push_back(line); }
    // Prints a point as x,y, so signed coordinates unpacked from an LPARAM show up, e.g. -3,7.
    static std::string At(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    // Compares handles rather than object pointers, so the answer does not depend on which object
    // the framework passes for the other window.
    std::string Who(CWnd* wnd) const { return wnd == nullptr ? "none" : wnd->m_hWnd == m_hWnd ? "self" : "other"; }

    void OnPaint() { Record("paint"); }
    HCURSOR OnQueryDragIcon() { return m_dragIcon; }
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        Record("syscommand " + std::to_string(nID) + " " + std::to_string(lParam));
    }
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
    {
        // For WM_SETCURSOR the hit-test code comes from the low word of lParam and the mouse
        // message from the high word; the case below sends 1 and 0x200, logged as 1 512.
        Record("setcursor " + Who(pWnd) + " " + std::to_string(nHitTest) + " " + std::to_string(message));
        // TRUE tells the sender the cursor was set; the test checks that this is what SendMessageA
        // returns.
        return TRUE;
    }
    void OnMouseMove(UINT nFlags, CPoint point) { Record("move " + std::to_string(nFlags) + " " + At(point)); }
    void OnLButtonDown(UINT nFlags, CPoint point) { Record("down " + std::to_string(nFlags) + " " + At(point)); }
    void OnLButtonUp(UINT nFlags, CPoint point) { Record("up " + std::to_string(nFlags) + " " + At(point)); }
    void OnSetFocus(CWnd* pOldWnd) { Record("setfocus " + Who(pOldWnd)); }
    void OnKillFocus(CWnd* pNewWnd) { Record("killfocus " + Who(pNewWnd)); }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        Record("key " + std::to_string(nChar) + " " + std::to_string(nRepCnt) + " " + std::to_string(nFlags));
    }
    LRESULT OnNcHitTest(CPoint point)
    {
        Record("hittest " + At(point));
        // Returned to the sender; the hit-test case expects HTCLIENT as the SendMessageA result.
        return HTCLIENT;
    }
    // Bound by ON_COMMAND to id 42; the cases expect a handled command to return 1 from
    // SendMessageA, both as a menu command and as a BN_CLICKED notification.
    void OnCommand42() { Record("command 42"); }

    DECLARE_MESSAGE_MAP()
};

// Each entry routes one message to the handler of the matching name; messages with no entry pass
// on to the window's own procedure, as the second test checks.
BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_SYSCOMMAND()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_KEYDOWN()
    ON_WM_NCHITTEST()
    ON_COMMAND(42, &CProbeWnd::OnCommand42)
END_MESSAGE_MAP()

// A child that answers its own colour request, as a link label does.
class CColouredLabel : public CStatic {
public:
    // The answer to the reflected colour request; null means the child gives none and the parent's
    // default handling applies.
    HBRUSH m_brush = nullptr;
    // 0xFFFF marks that CtlColor has not run; the tests expect 6, the CTLCOLOR_STATIC code that
    // goes with WM_CTLCOLORSTATIC.
    UINT m_seenCtlColor = 0xFFFF;
    HDC m_seenDC = nullptr;

protected:
    // Runs on the child named by the lParam of a WM_CTLCOLORSTATIC sent to the parent, and sets
    // colours on the given DC so the test can read them back.
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor)
    {
        m_seenCtlColor = nCtlColor;
        m_seenDC = pDC->GetSafeHdc();
        pDC->SetTextColor(RGB(0, 0, 255));
        pDC->SetBkMode(TRANSPARENT);
        return m_brush;
    }

    DECLARE_MESSAGE_MAP()
};

// ON_WM_CTLCOLOR_REFLECT lets the child answer colour requests that its parent receives for it.
BEGIN_MESSAGE_MAP(CColouredLabel, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

HWND MakeWindow(LPCSTR className, LPCSTR text, DWORD style, HWND parent, int id = 0)
{
    // Each window is 120 by 40 at the origin; the id goes in the HMENU slot, which for a child
    // window is its control id.
    return CreateWindowExA(0, className, text, style, 0, 0, 120, 40, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

class MessageMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both are plain Static windows, so anything the probe does not handle falls back to the
        // Static class procedure.
        m_parentWindow = MakeWindow("Static", "parent", WS_POPUP, nullptr);
        // "child text" is 10 characters, the length the unmapped-message test expects from
        // WM_GETTEXTLENGTH.
        m_childWindow = MakeWindow("Static", "child text", WS_CHILD | WS_VISIBLE, m_parentWindow, 1002);
        ASSERT_NE(m_parentWindow, nullptr);
        ASSERT_NE(m_childWindow, nullptr);
    }
    // Destroying the parent also destroys the child.
    void TearDown() override { DestroyWindow(m_parentWindow); }

    HWND m_parentWindow = nullptr;
    HWND m_childWindow = nullptr;
};

TEST_F(MessageMapTest, EachMappedMessageReachesItsHandlerWithUnpackedParameters)
{
    CProbeWnd probe;
    // Binding replaces the child's window procedure, so each SendMessageA below goes through the
    // probe's message map.
    ASSERT_TRUE(probe.SubclassWindow(m_childWindow));
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::string expected;
        LRESULT result;
    };
    // The movement case packs -3 as the WORD 0xFFFD and expects it unpacked back to -3; the button
    // click packs BN_CLICKED, whose code is 0, so only the control handle in lParam sets it apart
    // from the menu case.
    const Case cases[] = {
        {"paint", WM_PAINT, 0, 0, "paint", 0},
        {"system command", WM_SYSCOMMAND, 0x10, 77, "syscommand 16 77", 0},
        {"cursor over itself", WM_SETCURSOR, reinterpret_cast<WPARAM>(m_childWindow), MAKELPARAM(1, 0x200),
         "setcursor self 1 512", TRUE},
        {"move with signed position", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(-3), 7), "move 1 -3,7", 0},
        {"button down", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6), "down 1 5,6", 0},
        {"button up", WM_LBUTTONUP, 0, MAKELPARAM(5, 6), "up 0 5,6", 0},
        {"focus from another window", WM_SETFOCUS, reinterpret_cast<WPARAM>(m_parentWindow), 0, "setfocus other", 0},
        {"focus to nowhere", WM_KILLFOCUS, 0, 0, "killfocus none", 0},
        {"space bar", WM_KEYDOWN, VK_SPACE, MAKELPARAM(1, 0x39), "key 32 1 57", 0},
        {"hit test in screen points", WM_NCHITTEST, 0, MAKELPARAM(300, WORD(-20)), "hittest 300,-20", HTCLIENT},
        {"menu command", WM_COMMAND, 42, 0, "command 42", 1},
        {"button click", WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), reinterpret_cast<LPARAM>(m_parentWindow), "command 42",
         1},
    };
    for (const Case& c : cases) {
        probe.m_log.clear();
        const LRESULT result = SendMessageA(m_childWindow, c.message, c.wParam, c.lParam);
        // ASSERT stops the loop on a wrong count, since reading m_log[0] of an empty log would be
        // out of range.
        ASSERT_EQ(probe.m_log.size(), 1u) << c.name;
        EXPECT_EQ(probe.m_log[0], c.expected) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    // WM_QUERYDRAGICON is answered through the message result rather than the log.
    EXPECT_EQ(SendMessageA(m_childWindow, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(probe.m_dragIcon));
}

TEST_F(MessageMapTest, UnmappedMessagesAndNotificationsGetTheWindowsOwnHandling)
{
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(m_childWindow));
    // Unmapped, so the Static procedure answers with the length of "child text".
    EXPECT_EQ(SendMessageA(m_childWindow, WM_GETTEXTLENGTH, 0, 0), 10);
    // A control notification other than a click is not a command.
    SendMessageA(m_childWindow, WM_COMMAND, MAKEWPARAM(42, 1), reinterpret_cast<LPARAM>(m_parentWindow));
    // Id 43 has no ON_COMMAND entry.
    SendMessageA(m_childWindow, WM_COMMAND, 43, 0);
    // Neither WM_COMMAND reached a handler.
    EXPECT_TRUE(probe.m_log.empty());
}

TEST_F(MessageMapTest, ColourRequestIsReflectedToTheChildWhoseBrushIsTheAnswer)
{
    CWnd parent;
    CColouredLabel label;
    // Both windows are bound so that the parent's message handling can pass the colour request on
    // to the child's object.
    ASSERT_TRUE(parent.SubclassWindow(m_parentWindow));
    ASSERT_TRUE(label.SubclassWindow(m_childWindow));
    // NULL_BRUSH is a stock object, so it needs no deleting after the test.
    label.m_brush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    HDC dc = GetDC(m_childWindow);

    const LRESULT answer = SendMessageA(m_parentWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                        reinterpret_cast<LPARAM>(m_childWindow));
    EXPECT_EQ(answer, reinterpret_cast<LRESULT>(label.m_brush));
    EXPECT_EQ(label.m_seenCtlColor, 6u);
    EXPECT_EQ(label.m_seenDC, dc);
    // The colours were set on the very DC the parent received.
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    ReleaseDC(m_childWindow, dc);
}

TEST_F(MessageMapTest, ColourRequestStaysWithTheParentWhenTheChildGivesNoBrush)
{
    CWnd parent;
    CColouredLabel label;
    ASSERT_TRUE(parent.SubclassWindow(m_parentWindow));
    ASSERT_TRUE(label.SubclassWindow(m_childWindow));
    // m_brush stays null, so the child handles the request but gives no brush.
    HDC dc = GetDC(m_childWindow);
    const LRESULT unanswered = SendMessageA(m_parentWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(m_childWindow));
    // The expected answer is what the platform's default procedure gives the parent for the same
    // request.
    const LRESULT platformDefault = DefWindowProcA(m_parentWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                   reinterpret_cast<LPARAM>(m_childWindow));
    // The child still saw the request, even though its answer was not used.
    EXPECT_EQ(label.m_seenCtlColor, 6u);
    EXPECT_EQ(unanswered, platformDefault);
    ReleaseDC(m_childWindow, dc);
}

TEST_F(MessageMapTest, DestroyedWindowLeavesItsObjectUnbound)
{
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(m_childWindow));
    // FromHandlePermanent finds the object bound to a handle, here the probe itself.
    EXPECT_EQ(CWnd::FromHandlePermanent(m_childWindow), &probe);
    DestroyWindow(m_childWindow);
    // Destroying the window clears the probe's handle and removes its binding.
    EXPECT_EQ(probe.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(m_childWindow), nullptr);
}

TEST_F(MessageMapTest, DetachGivesTheWindowItsOwnProcedureBack)
{
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(m_childWindow));
    // Detach returns the handle and gives the window its own procedure back, so the probe no
    // longer sees its messages.
    EXPECT_EQ(probe.Detach(), m_childWindow);
    SendMessageA(m_childWindow, WM_PAINT, 0, 0);
    EXPECT_TRUE(probe.m_log.empty());
    // With no bound object, FromHandle still gives an object wrapping the same handle.
    EXPECT_EQ(CWnd::FromHandle(m_childWindow)->m_hWnd, m_childWindow);
}

}  // namespace
