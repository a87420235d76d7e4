/*
 * Checks the framework's control wrappers against real windows. Each test creates a window of a
 * system class with no parent, binds a wrapper to it with SubclassWindow, and drives it through
 * wrapper methods. It then reads the result back with raw messages or API calls before destroying
 * the window. The tests cover list-view columns and items, a tooltip owned by a label, fonts that
 * are copied and selected into a device context, and entries appended to a system menu.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/framework.h"

using namespace win;

namespace {

TEST(ListCtrl, ColumnsTakeOnlyTheAttributesGiven)
{
    // A parentless popup needs no main window. LVS_REPORT gives the column layout that the checks
    // read back.
    HWND listWindow = CreateWindowExA(0, "SysListView32", "", WS_POPUP | LVS_REPORT, 0, 0, 400, 200, nullptr, nullptr,
                                      nullptr, nullptr);
    CListCtrl list;
    ASSERT_TRUE(list.SubclassWindow(listWindow));
    EXPECT_EQ(list.InsertColumn(0, "Files", LVCFMT_LEFT, 300), 0);
    EXPECT_EQ(list.InsertColumn(1, "Status", LVCFMT_RIGHT, 140), 1);
    // Only a heading is given here, and only the first two columns, whose format and width were
    // passed, are read back.
    EXPECT_EQ(list.InsertColumn(2, "Other"), 2);

    struct Expected {
        const char* heading;
        int format;
        int width;
    };
    const Expected expected[] = {{"Files", LVCFMT_LEFT, 300}, {"Status", LVCFMT_RIGHT, 140}};
    for (int col = 0; col < 2; ++col) {
        char heading[32] = {};
        LVCOLUMNA column{};
        // LVM_GETCOLUMNA fills only the fields named in mask, and copies the heading into the
        // caller's buffer of cchTextMax bytes.
        column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        column.pszText = heading;
        column.cchTextMax = sizeof(heading);
        ASSERT_TRUE(list.SendMessage(LVM_GETCOLUMNA, col, reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(heading, expected[col].heading);
        // fmt can carry flags besides the alignment, so it is masked with LVCFMT_JUSTIFYMASK
        // first.
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, expected[col].format);
        EXPECT_EQ(column.cx, expected[col].width);
    }

    EXPECT_EQ(list.InsertItem(LVIF_TEXT, 0, "C:\\a.vbs", 0, 0, 0, 0), 0);
    EXPECT_TRUE(list.SetItemText(0, 1, "VBS.LoveLetter.A"));
    // A 1000-character item checks that GetItemText returns long text whole, not cut to some fixed
    // length.
    const std::string longText(1000, 'p');
    EXPECT_EQ(list.InsertItem(LVIF_TEXT, 1, longText.c_str(), 0, 0, 0, 0), 1);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(std::string(list.GetItemText(0, 1)), "VBS.LoveLetter.A");
    EXPECT_EQ(std::string(list.GetItemText(1, 0)), longText);
    list.DestroyWindow();
}

TEST(ToolTipCtrl, CreatedForAControlItTakesOneTool)
{
    HWND label =
        CreateWindowExA(0, "Static", "example.com", WS_POPUP, 0, 0, 80, 13, nullptr, nullptr, nullptr, nullptr);
    CStatic link;
    ASSERT_TRUE(link.SubclassWindow(label));
    {
        CToolTipCtrl tip;
        ASSERT_TRUE(tip.Create(&link));
        // A tooltip created for a control has that control as its owner.
        EXPECT_EQ(GetWindow(tip.m_hWnd, GW_OWNER), label);
        CRect client;
        link.GetClientRect(&client);
        EXPECT_TRUE(tip.AddTool(&link, "http://example.com", &client, 1));
        EXPECT_EQ(tip.SendMessage(TTM_GETTOOLCOUNT), 1);
        // A mouse move over the label is relayed to the tooltip. The test only needs the relay to
        // go through while both windows exist.
        MSG move{label, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3), 0, {}};
        tip.RelayEvent(&move);
        HWND tipWindow = tip.m_hWnd;
        tip.DestroyWindow();
        // Destroying through the wrapper removes the window and clears m_hWnd.
        EXPECT_FALSE(IsWindow(tipWindow));
        EXPECT_EQ(tip.m_hWnd, nullptr);
    }
    link.DestroyWindow();
}

TEST(Font, UnderlinedCopyOfAControlsFontMeasuresItsText)
{
    HWND label =
        CreateWindowExA(0, "Static", "example.com", WS_POPUP, 0, 0, 80, 13, nullptr, nullptr, nullptr, nullptr);
    CStatic link;
    ASSERT_TRUE(link.SubclassWindow(label));
    // A static created with CreateWindowExA has no font set, and GetFont reports that as nullptr,
    // not as a wrapper.
    EXPECT_EQ(link.GetFont(), nullptr) << "a control without a font answers none";

    LOGFONT base{};
    base.lfHeight = -11;
    std::strcpy(base.lfFaceName, "MS Sans Serif");
    CFont plain;
    ASSERT_TRUE(plain.CreateFontIndirect(&base));
    link.SetFont(&plain);
    ASSERT_NE(link.GetFont(), nullptr);
    // The handles are compared, because the wrapper that GetFont returns need not be plain itself.
    EXPECT_EQ(HFONT(*link.GetFont()), HFONT(plain));

    LOGFONT read{};
    // The control's font is read back, underlined and created again. The copy keeps the face name,
    // which shows the whole LOGFONT carried over.
    ASSERT_GT(link.GetFont()->GetLogFont(&read), 0);
    read.lfUnderline = 1;
    CFont underlined;
    ASSERT_TRUE(underlined.CreateFontIndirect(&read));
    LOGFONT check{};
    underlined.GetLogFont(&check);
    EXPECT_EQ(check.lfUnderline, 1);
    EXPECT_STREQ(check.lfFaceName, "MS Sans Serif");

    CDC* dc = link.GetDC();
    ASSERT_NE(dc, nullptr);
    // The previous font goes back into the DC before ReleaseDC.
    CFont* previous = dc->SelectObject(&underlined);
    const CSize extent = dc->GetTextExtent(CString("example.com"));
    dc->SelectObject(previous);
    link.ReleaseDC(dc);
    EXPECT_GT(extent.cx, 0);
    EXPECT_GT(extent.cy, 0);

    link.DestroyWindow();
    // The first DeleteObject frees the font. The second finds no handle left and fails.
    EXPECT_TRUE(underlined.DeleteObject());
    EXPECT_FALSE(underlined.DeleteObject());
}

TEST(Menu, SystemMenuTakesAppendedEntries)
{
    // #32770 is the system dialog class, and WS_SYSMENU gives the window a system menu to append
    // to.
    HWND dialog = CreateWindowExA(0, "#32770", "Probe", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 200,
                                  100, nullptr, nullptr, nullptr, nullptr);
    CWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(dialog));
    // With FALSE, GetSystemMenu returns the window's own menu. The appended string lands at index
    // before + 1 with ID 16, and a second call returns the same handle.
    CMenu* menu = wnd.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const int before = GetMenuItemCount(menu->m_hMenu);
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, 16, "&About Orvane..."));
    ASSERT_EQ(GetMenuItemCount(menu->m_hMenu), before + 2);
    EXPECT_EQ(GetMenuItemID(menu->m_hMenu, before + 1), 16u);
    EXPECT_EQ(wnd.GetSystemMenu(FALSE)->m_hMenu, menu->m_hMenu);
    wnd.DestroyWindow();
}

}  // namespace
