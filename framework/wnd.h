// CWnd: a framework object bound to a window, dispatching its messages through message maps.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "framework/cmd_target.h"
#include "framework/geometry.h"
#include "framework/string.h"

class CDataExchange;
class CDC;
class CFont;
class CMenu;

namespace afx_detail {
struct PendingText;
}

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Read by report operations on other threads while the window's thread may clear it.
    std::atomic<HWND> m_hWnd{nullptr};

    // The object bound to hwnd, or a temporary wrapper when none is.
    static CWnd* FromHandle(HWND hWnd);
    // The object bound to hwnd, or nullptr.
    static CWnd* FromHandlePermanent(HWND hWnd);

    BOOL Attach(HWND hWndNew);
    // Unbinds the window, giving it back its own window procedure.
    HWND Detach();
    // Binds hWnd and routes its messages through this object; PreSubclassWindow runs first.
    BOOL SubclassWindow(HWND hWnd);

    virtual BOOL PreTranslateMessage(win::MSG* pMsg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default handling of the message being processed.
    LRESULT Default();

    // From another thread these reach the window's thread as messages: texts coalesced
    // (the latest wins), enabling in order; the message box blocks until dismissed.
    // On a window that is gone they do nothing (the box answers 0).
    void SetWindowText(LPCTSTR lpszString);
    BOOL EnableWindow(BOOL bEnable = TRUE);
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = win::MB_OK);

    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL IsIconic() const;
    BOOL DestroyWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, win::TIMERPROC lpfnTimer);

    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    void Invalidate(BOOL bErase = TRUE);

    CWnd* SetFocus();
    CWnd* SetCapture();
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);
    CFont* GetFont() const;
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    DWORD GetStyle() const;
    // Takes dwRemove out of the style and puts dwAdd in; TRUE when the style changed.
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd);
    CWnd* GetParent() const;
    CWnd* GetDlgItem(int nID) const;
    CMenu* GetSystemMenu(BOOL bRevert) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

protected:
    virtual void PreSubclassWindow();
    virtual void DoDataExchange(CDataExchange* pDX);

    // Default handlers, for derived classes that map these messages.
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSysCommand(UINT nID, LPARAM lParam);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnSetFocus(CWnd* pOldWnd);
    void OnKillFocus(CWnd* pNewWnd);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnTimer(UINT_PTR nIDEvent);
    LRESULT OnNcHitTest(CPoint point);

    // True when called on a thread other than the one that bound the window (its own thread).
    bool IsOtherThread() const;

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    BOOL ReflectCtlColor(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void Unbind();

    win::WNDPROC m_pfnSuper = nullptr;
    std::thread::id m_ownerThread;
    std::shared_ptr<afx_detail::PendingText> m_pendingText;
};

// The window procedure of every window bound by SubclassWindow.
LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

#include "framework/msg_entries.h"
