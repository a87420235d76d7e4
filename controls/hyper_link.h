// CHyperLink: a static text label of a dialog that behaves as a web link.
// It draws in link colours, underlines and fits itself to its text, shows a
// hand cursor and a tooltip with the address, and opens the address on a
// click or the space bar.
#pragma once

#include "framework/framework.h"

// Link style flags of CHyperLink::m_dwLinkStyle.
constexpr DWORD LKS_UNDERLINE = 0x01;      // the link font is underlined
constexpr DWORD LKS_HOTCOLOR = 0x02;       // drawn in g_crHot while the pointer is over it
constexpr DWORD LKS_FITTOTEXT = 0x04;      // resized to its text at binding
constexpr DWORD LKS_OPENONPRESS = 0x08;    // opens when the button goes down, not up
constexpr DWORD LKS_FOCUSONCLICK = 0x10;   // a press gives it the keyboard focus
constexpr DWORD LKS_NOHANDCURSOR = 0x20;   // binding does not load the hand cursor
constexpr DWORD LKS_NOSELECTCOLOR = 0x40;  // g_crSelected is never used
constexpr DWORD LKS_DEFAULT = LKS_UNDERLINE | LKS_FITTOTEXT | LKS_FOCUSONCLICK;

// Text colours of every link in the process.
extern const COLORREF g_crNormal;
extern const COLORREF g_crSelected;
extern const COLORREF g_crFollowed;
extern const COLORREF g_crHot;

// The hand cursor shown over every link; loaded once, never released.
extern HCURSOR g_hHandCursor;

class CHyperLink : public CStatic {
    DECLARE_DYNAMIC(CHyperLink)
public:
    CHyperLink();
    ~CHyperLink() override;

    // Relays the message to the tooltip; never consumes it.
    BOOL PreTranslateMessage(win::MSG* pMsg) override;

    // Loads g_hHandCursor unless it is already loaded.
    static void LoadHandCursor();

protected:
    BOOL m_bSelected;
    BOOL m_bHot;
    BOOL m_bFollowed;
    DWORD m_dwLinkStyle;
    CString m_strAddress;
    CFont m_fontLink;
    CToolTipCtrl m_wndTip;

    void PreSubclassWindow() override;

    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnSetFocus(CWnd* pOldWnd);
    void OnKillFocus(CWnd* pNewWnd);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnNcHitTest(CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    LRESULT OnGetObject(WPARAM wParam, LPARAM lParam);

    void FitToText();
    void LaunchTarget();
    void OnOpened(int result);

    DECLARE_MESSAGE_MAP()
};
