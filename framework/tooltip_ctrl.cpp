/*
 * Creates a tooltip popup window and binds it to this object, then registers, removes and feeds
 * tools through TTM messages. Each tool is named by a window and an id.
 */
#include "framework/tooltip_ctrl.h"

#include <string>

#include "framework/app.h"
#include "platform/user32/commctrl.h"

using namespace win;

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    HWND parent = pParentWnd != nullptr ? pParentWnd->m_hWnd.load() : nullptr;
    HWND hWnd = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, AfxGetResourceHandle(), nullptr);
    if (hWnd == nullptr)
        return FALSE;
    // Attach fails when this object already has a window or the handle is already bound, and the
    // new window is then destroyed rather than left unowned.
    if (!Attach(hWnd)) {
        ::win::DestroyWindow(hWnd);
        return FALSE;
    }
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    // Copied so the tool struct gets a writable buffer; a null text becomes empty.
    std::string text = lpszText != nullptr ? lpszText : "";
    TOOLINFOA tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = pWnd->m_hWnd;
    tool.uId = nIDTool;
    // Without a rectangle the tool's rect stays all zeros.
    if (lpRectTool != nullptr)
        tool.rect = *lpRectTool;
    tool.lpszText = text.data();
    return static_cast<BOOL>(SendMessageA(m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    // Only the window and id are filled in, since they name the tool to remove.
    TOOLINFOA tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = pWnd->m_hWnd;
    tool.uId = nIDTool;
    SendMessageA(m_hWnd, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void CToolTipCtrl::RelayEvent(LPMSG lpMsg)
{
    SendMessageA(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg));
}
