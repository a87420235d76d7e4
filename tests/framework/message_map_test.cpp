#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework.h"

using namespace win;

namespace {

// Records every mapped message it receives, with its unpacked parameters.
class CProbeWnd : public CWnd {
public:
    std::vector<std::string> log;
    HICON dragIcon = reinterpret_cast<HICON>(0x1234);

protected:
    void Record(const std::string& line) { log.push_back(line); }
    static std::string At(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    std::string Who(CWnd* wnd) const { return wnd == nullptr ? "none" : wnd->m_hWnd == m_hWnd ? "self" : "other"; }

    void OnPaint() { Record("paint"); }
    HCURSOR OnQueryDragIcon() { return dragIcon; }
    void OnSysCommand(UINT nID, LPARAM lParam) { Record("syscommand " + std::to_string(nID) + " " + std::to_string(lParam)); }
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
        Record("setcursor " + Who(pWnd) + " " + std::to_string(nHitTest) + " " + std::to_string(message));
        return TRUE;
    }
    void OnMouseMove(UINT nFlags, CPoint point) { Record("move " + std::to_string(nFlags) + " " + At(point)); }
    void OnLButtonDown(UINT nFlags, CPoint point) { Record("down " + std::to_string(nFlags) + " " + At(point)); }
    void OnLButtonUp(UINT nFlags, CPoint point) { Record("up " + std::to_string(nFlags) + " " + At(point)); }
    void OnSetFocus(CWnd* pOldWnd) { Record("setfocus " + Who(pOldWnd)); }
    void OnKillFocus(CWnd* pNewWnd) { Record("killfocus " + Who(pNewWnd)); }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
        Record("key " + std::to_string(nChar) + " " + std::to_string(nRepCnt) + " " + std::to_string(nFlags));
    }
    LRESULT OnNcHitTest(CPoint point) {
        Record("hittest " + At(point));
        return HTCLIENT;
    }
    void OnCommand42() { Record("command 42"); }

    DECLARE_MESSAGE_MAP()
};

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
    HBRUSH brush = nullptr;
    UINT seenCtlColor = 0xFFFF;
    HDC seenDC = nullptr;

protected:
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor) {
        seenCtlColor = nCtlColor;
        seenDC = pDC->GetSafeHdc();
        pDC->SetTextColor(RGB(0, 0, 255));
        pDC->SetBkMode(TRANSPARENT);
        return brush;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColouredLabel, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

HWND MakeWindow(LPCSTR className, LPCSTR text, DWORD style, HWND parent, int id = 0) {
    return CreateWindowExA(0, className, text, style, 0, 0, 120, 40, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

class MessageMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        parentWindow = MakeWindow("Static", "parent", WS_POPUP, nullptr);
        childWindow = MakeWindow("Static", "child text", WS_CHILD | WS_VISIBLE, parentWindow, 1002);
        ASSERT_NE(parentWindow, nullptr);
        ASSERT_NE(childWindow, nullptr);
    }
    void TearDown() override { DestroyWindow(parentWindow); }

    HWND parentWindow = nullptr;
    HWND childWindow = nullptr;
};

TEST_F(MessageMapTest, EachMappedMessageReachesItsHandlerWithUnpackedParameters) {
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(childWindow));
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::string expected;
        LRESULT result;
    };
    const Case cases[] = {
        {"paint", WM_PAINT, 0, 0, "paint", 0},
        {"system command", WM_SYSCOMMAND, 0x10, 77, "syscommand 16 77", 0},
        {"cursor over itself", WM_SETCURSOR, reinterpret_cast<WPARAM>(childWindow), MAKELPARAM(1, 0x200),
         "setcursor self 1 512", TRUE},
        {"move with signed position", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(-3), 7), "move 1 -3,7", 0},
        {"button down", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6), "down 1 5,6", 0},
        {"button up", WM_LBUTTONUP, 0, MAKELPARAM(5, 6), "up 0 5,6", 0},
        {"focus from another window", WM_SETFOCUS, reinterpret_cast<WPARAM>(parentWindow), 0, "setfocus other", 0},
        {"focus to nowhere", WM_KILLFOCUS, 0, 0, "killfocus none", 0},
        {"space bar", WM_KEYDOWN, VK_SPACE, MAKELPARAM(1, 0x39), "key 32 1 57", 0},
        {"hit test in screen points", WM_NCHITTEST, 0, MAKELPARAM(300, WORD(-20)), "hittest 300,-20", HTCLIENT},
        {"menu command", WM_COMMAND, 42, 0, "command 42", 1},
        {"button click", WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), reinterpret_cast<LPARAM>(parentWindow), "command 42", 1},
    };
    for (const Case& c : cases) {
        probe.log.clear();
        const LRESULT result = SendMessageA(childWindow, c.message, c.wParam, c.lParam);
        ASSERT_EQ(probe.log.size(), 1u) << c.name;
        EXPECT_EQ(probe.log[0], c.expected) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    EXPECT_EQ(SendMessageA(childWindow, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(probe.dragIcon));
}

TEST_F(MessageMapTest, UnmappedMessagesAndNotificationsGetTheWindowsOwnHandling) {
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(childWindow));
    EXPECT_EQ(SendMessageA(childWindow, WM_GETTEXTLENGTH, 0, 0), 10);
    // A control notification other than a click is not a command.
    SendMessageA(childWindow, WM_COMMAND, MAKEWPARAM(42, 1), reinterpret_cast<LPARAM>(parentWindow));
    SendMessageA(childWindow, WM_COMMAND, 43, 0);
    EXPECT_TRUE(probe.log.empty());
}

TEST_F(MessageMapTest, ColourRequestIsReflectedToTheChildWhoseBrushIsTheAnswer) {
    CWnd parent;
    CColouredLabel label;
    ASSERT_TRUE(parent.SubclassWindow(parentWindow));
    ASSERT_TRUE(label.SubclassWindow(childWindow));
    label.brush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    HDC dc = GetDC(childWindow);

    const LRESULT answer = SendMessageA(parentWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                        reinterpret_cast<LPARAM>(childWindow));
    EXPECT_EQ(answer, reinterpret_cast<LRESULT>(label.brush));
    EXPECT_EQ(label.seenCtlColor, 6u);
    EXPECT_EQ(label.seenDC, dc);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    ReleaseDC(childWindow, dc);
}

TEST_F(MessageMapTest, ColourRequestStaysWithTheParentWhenTheChildGivesNoBrush) {
    CWnd parent;
    CColouredLabel label;
    ASSERT_TRUE(parent.SubclassWindow(parentWindow));
    ASSERT_TRUE(label.SubclassWindow(childWindow));
    HDC dc = GetDC(childWindow);
    const LRESULT unanswered = SendMessageA(parentWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(childWindow));
    const LRESULT platformDefault = DefWindowProcA(parentWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                   reinterpret_cast<LPARAM>(childWindow));
    EXPECT_EQ(label.seenCtlColor, 6u);
    EXPECT_EQ(unanswered, platformDefault);
    ReleaseDC(childWindow, dc);
}

TEST_F(MessageMapTest, DestroyedWindowLeavesItsObjectUnbound) {
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(childWindow));
    EXPECT_EQ(CWnd::FromHandlePermanent(childWindow), &probe);
    DestroyWindow(childWindow);
    EXPECT_EQ(probe.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(childWindow), nullptr);
}

TEST_F(MessageMapTest, DetachGivesTheWindowItsOwnProcedureBack) {
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(childWindow));
    EXPECT_EQ(probe.Detach(), childWindow);
    SendMessageA(childWindow, WM_PAINT, 0, 0);
    EXPECT_TRUE(probe.log.empty());
    EXPECT_EQ(CWnd::FromHandle(childWindow)->m_hWnd, childWindow);
}

}  // namespace
