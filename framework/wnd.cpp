/*
 * Binds platform windows to CWnd objects and routes their messages. A process-wide map from handle
 * to object, filled by Attach and emptied by Unbind, lets AfxWndProc find the object for each
 * message. AfxWndProc saves the message per thread for Default, calls WindowProc, and unbinds
 * after WM_NCDESTROY. WindowProc tries OnWndMsg, which handles commands, reflects colour requests
 * to children and looks up the message map, and otherwise falls back to the subclassed or default
 * procedure. Text, enable and message-box calls made off the window's thread are posted to it.
 */
#include "framework/wnd.h"

#include <mutex>
#include <unordered_map>

#include "framework/app.h"
#include "framework/cross_thread.h"
#include "framework/data_exchange.h"
#include "framework/dc.h"
#include "framework/font.h"
#include "framework/menu.h"
#include "framework/temporary_objects.h"

using namespace win;

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// Windows bound to framework objects.
struct PermanentMap {
    std::mutex mutex;
    // Every lookup, insert and erase takes the mutex, since windows may be looked up from several
    // threads.
    std::unordered_map<HWND, CWnd*> objects;
};

PermanentMap& Permanent()
{
    static PermanentMap map;
    return map;
}

// The message each thread is handling, for Default().
thread_local MSG t_currentMessage{};

}  // namespace

// Made at construction, so the shared slot exists before any cross-thread SetWindowText.
CWnd::CWnd() : m_pendingText(std::make_shared<afx_detail::PendingText>()) {}

// An object still holding a window destroys it, which also unbinds the handle.
CWnd::~CWnd()
{
    if (m_hWnd != nullptr)
        DestroyWindow();
}

// Gives only objects bound by Attach, never a wrapper; unknown handles give null.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    std::lock_guard lock(Permanent().mutex);
    auto found = Permanent().objects.find(hWnd);
    return found != Permanent().objects.end() ? found->second : nullptr;
}

// A bound object wins. Otherwise the result is a per-thread wrapper that is not in the permanent
// map, so AfxWndProc never routes messages to it. A null handle gives null.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (CWnd* wnd = FromHandlePermanent(hWnd))
        return wnd;
    return afx_detail::TemporaryObject<CWnd, &CWnd::m_hWnd>(hWnd);
}

// Fails on a null handle, when this object is already bound, or when another object holds the
// handle. The calling thread becomes the owner that IsOtherThread compares against.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (hWndNew == nullptr || m_hWnd != nullptr)
        return FALSE;
    {
        std::lock_guard lock(Permanent().mutex);
        // The insert under the lock decides a race: of two objects attaching one handle, only the
        // first succeeds.
        if (!Permanent().objects.emplace(hWndNew, this).second)
            return FALSE;
    }
    m_hWnd = hWndNew;
    m_ownerThread = std::this_thread::get_id();
    return TRUE;
}

// Also clears m_pfnSuper, so later DefWindowProc calls use DefWindowProcA. The window's procedure
// is not touched here.
void CWnd::Unbind()
{
    std::lock_guard lock(Permanent().mutex);
    Permanent().objects.erase(m_hWnd);
    m_pfnSuper = nullptr;
    m_hWnd = nullptr;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr)
        return nullptr;
    // The saved procedure is put back before unbinding, so the window's messages stop passing
    // through AfxWndProc.
    if (m_pfnSuper != nullptr)
        SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    Unbind();
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    // Runs after binding and before the procedure swap, so the hook sees m_hWnd set while messages
    // still go to the old procedure.
    PreSubclassWindow();
    m_pfnSuper =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // A null previous procedure counts as failure, and the object is unbound again.
    if (m_pfnSuper == nullptr) {
        Unbind();
        return FALSE;
    }
    return TRUE;
}

LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (wnd == nullptr)
        return DefWindowProcA(hWnd, message, wParam, lParam);
    // A handler that sends another message re-enters here. Saving the outer message and restoring
    // it keeps Default correct for the outer handler.
    const MSG outer = t_currentMessage;
    t_currentMessage = MSG{hWnd, message, wParam, lParam, 0, {0, 0}};
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    t_currentMessage = outer;
    // The window is gone: the object no longer names it.
    if (message == WM_NCDESTROY && wnd->m_hWnd == hWnd)
        wnd->Unbind();
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A handled command answers 1; an unhandled one falls to the default procedure.
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 1;
        return TRUE;
    }
    // The colour messages from WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC are offered to the asking
    // child first. If that yields nothing, they continue to this window's own map.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC &&
        ReflectCtlColor(message, wParam, lParam, pResult)) {
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0);
    if (entry == nullptr)
        return FALSE;
    *pResult = entry->pfn(this, wParam, lParam);
    return TRUE;
}

// A colour request goes first to the child that asks, when its map takes it back.
BOOL CWnd::ReflectCtlColor(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    if (child == nullptr)
        return FALSE;
    const AFX_MSGMAP_ENTRY* entry = child->FindMessageEntry(AFX_WM_REFLECT_CTLCOLOR, 0);
    if (entry == nullptr)
        return FALSE;
    // The child gets the colour kind as an offset from WM_CTLCOLORMSGBOX: WM_CTLCOLORSTATIC, six
    // after it, reaches the handler as 6. A null brush means declined.
    const LRESULT brush = entry->pfn(child, wParam, static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX));
    if (brush == 0)
        return FALSE;
    *pResult = brush;
    return TRUE;
}

// Clicks and menu or accelerator commands go to the ON_COMMAND entries; other notifications are not mapped.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // For a menu or accelerator lParam is 0, and its high word is forced to 0, which equals
    // BN_CLICKED. An accelerator with high word 1 thus still reaches OnCmdMsg with its id.
    const WORD code = lParam == 0 ? 0 : HIWORD(wParam);
    if (code != BN_CLICKED)
        return FALSE;
    return OnCmdMsg(LOWORD(wParam));
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window chains to the procedure it had before.
    if (m_pfnSuper != nullptr)
        return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Outside any dispatch on this thread, the saved message is the zero-initialised one.
    return DefWindowProc(t_currentMessage.message, t_currentMessage.wParam, t_currentMessage.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::PreSubclassWindow() {}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    // The answer is TRUE whatever DoDataExchange does.
    return TRUE;
}

bool CWnd::IsOtherThread() const
{
    // A window never attached has the default id and counts as the calling thread's own.
    return m_ownerThread != std::thread::id() && m_ownerThread != std::this_thread::get_id();
}

// Calls on a window that is gone do nothing.
void CWnd::SetWindowText(LPCTSTR lpszString)
{
    // m_hWnd is read once, so the check and the use see the same handle even if the owning thread
    // unbinds meanwhile.
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr)
        return;
    if (IsOtherThread()) {
        // The text goes through the object's shared pending-text slot rather than PostInOrder.
        afx_detail::PostWindowText(hWnd, m_pendingText, lpszString);
        return;
    }
    SetWindowTextA(hWnd, lpszString);
}

// From another thread the previous state is not known: the answer is then FALSE.
BOOL CWnd::EnableWindow(BOOL bEnable)
{
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr)
        return FALSE;
    if (IsOtherThread()) {
        afx_detail::PostInOrder(hWnd, [hWnd, bEnable] { ::win::EnableWindow(hWnd, bEnable); });
        return FALSE;
    }
    return ::win::EnableWindow(hWnd, bEnable);
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // A null caption falls back to the application's name.
    CString caption = lpszCaption != nullptr ? lpszCaption : AfxGetAppName();
    HWND hWnd = m_hWnd;
    // From another thread the box is shown on the window's thread with copied strings, and this
    // call blocks until it gives the answer. Without a window the answer is 0.
    if (IsOtherThread()) {
        if (hWnd == nullptr)
            return 0;
        CString text = lpszText;
        return static_cast<int>(afx_detail::PostCallAndWait(hWnd, [hWnd, text, caption, nType] {
            return static_cast<LRESULT>(MessageBoxA(hWnd, text, caption, nType));
        }));
    }
    // On the calling thread a null m_hWnd is passed as is, giving a box with no owner.
    return MessageBoxA(hWnd, lpszText, caption, nType);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const
{
    // Sized to the current length plus the terminator; a failed read gives an empty string.
    std::string buffer(static_cast<size_t>(GetWindowTextLength()) + 1, '\0');
    const int length = GetWindowTextA(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    rString = CString(buffer.data(), length > 0 ? length : 0);
}

int CWnd::GetWindowTextLength() const
{
    return GetWindowTextLengthA(m_hWnd);
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::win::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsIconic() const
{
    return ::win::IsIconic(m_hWnd);
}

BOOL CWnd::DestroyWindow()
{
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr)
        return FALSE;
    const BOOL destroyed = ::win::DestroyWindow(hWnd);
    // A window that was only attached never tells its object it is gone.
    if (m_hWnd == hWnd)
        Unbind();
    return destroyed;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, win::TIMERPROC lpfnTimer)
{
    return ::win::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::win::GetClientRect(m_hWnd, lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::win::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::win::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    // ScreenToClient converts one point at a time, so both corners are converted separately.
    POINT topLeft{lpRect->left, lpRect->top};
    POINT bottomRight{lpRect->right, lpRect->bottom};
    ::win::ScreenToClient(m_hWnd, &topLeft);
    ::win::ScreenToClient(m_hWnd, &bottomRight);
    *lpRect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::win::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    // The rectangle's corners become a position and a size: (10, 20, 110, 70) moves to (10, 20) at
    // 100 by 50.
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

void CWnd::Invalidate(BOOL bErase)
{
    ::win::InvalidateRect(m_hWnd, nullptr, bErase);
}

CWnd* CWnd::SetFocus()
{
    // The window that had focus before, as a bound object, a temporary wrapper or null.
    return FromHandle(::win::SetFocus(m_hWnd));
}

CWnd* CWnd::SetCapture()
{
    return FromHandle(::win::SetCapture(m_hWnd));
}

CDC* CWnd::GetDC()
{
    HDC hDC = ::win::GetDC(m_hWnd);
    return hDC != nullptr ? CDC::FromHandle(hDC) : nullptr;
}

int CWnd::ReleaseDC(CDC* pDC)
{
    if (pDC == nullptr)
        return 0;
    return ::win::ReleaseDC(m_hWnd, pDC->m_hDC);
}

CFont* CWnd::GetFont() const
{
    // The wrapper comes from CFont::FromHandle, so it never deletes the font. A null font handle
    // gives nullptr.
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    // A null pFont sends a null handle, which returns the window to the system font.
    SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont != nullptr ? HFONT(*pFont) : nullptr), bRedraw);
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
}

// The window is repainted in its new style.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd)
{
    const DWORD dwStyle = GetStyle();
    // Removal comes before addition: style 0x30 with remove 0x10 and add 0x01 becomes 0x21.
    const DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    // An unchanged style answers FALSE and causes no repaint.
    if (dwNewStyle == dwStyle)
        return FALSE;
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(dwNewStyle));
    Invalidate();
    return TRUE;
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::win::GetParent(m_hWnd));
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::win::GetDlgItem(m_hWnd, nID));
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    return CMenu::FromHandle(::win::GetSystemMenu(m_hWnd, bRevert));
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessageA(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

// Each default handler passes the current message on to the default procedure, so a class that
// overrides only some handlers keeps standard behaviour for the rest.
void CWnd::OnPaint()
{
    Default();
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnSetFocus(CWnd*)
{
    Default();
}

void CWnd::OnKillFocus(CWnd*)
{
    Default();
}

void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}

// The default procedure's hit-test code is returned as is.
LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}
