#include "controls/hyper_link.h"

#include "controls/link_launch.h"

using namespace win;

const COLORREF g_crNormal = RGB(0, 0, 255);
const COLORREF g_crSelected = RGB(0, 128, 128);
const COLORREF g_crFollowed = RGB(128, 0, 128);
const COLORREF g_crHot = RGB(255, 0, 0);

IMPLEMENT_DYNAMIC(CHyperLink, CStatic)

BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_KEYDOWN()
    ON_WM_NCHITTEST()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_GETOBJECT, OnGetObject)
END_MESSAGE_MAP()

CHyperLink::CHyperLink() : m_bSelected(FALSE), m_bHot(FALSE), m_bFollowed(FALSE), m_dwLinkStyle(LKS_DEFAULT) {}

// The link font and the tooltip go before the label itself.
CHyperLink::~CHyperLink()
{
    m_fontLink.DeleteObject();
    m_wndTip.DestroyWindow();
}

// Binds the label: its text becomes the address, its font the link font,
// and it gets the hand cursor and a tooltip showing the address.
void CHyperLink::PreSubclassWindow()
{
    if (m_strAddress.IsEmpty())
        GetWindowText(m_strAddress);

    CString strText;
    GetWindowText(strText);
    if (strText.IsEmpty())
        SetWindowText(m_strAddress);

    CFont* pFont = GetFont();
    if (pFont != nullptr) {
        LOGFONT lf{};
        if (pFont->GetLogFont(&lf) != 0) {
            lf.lfUnderline = (m_dwLinkStyle & LKS_UNDERLINE) ? 1 : 0;
            if (m_fontLink.CreateFontIndirect(&lf))
                SetFont(&m_fontLink, TRUE);
        }
        FitToText();
    } else {
        m_dwLinkStyle &= ~LKS_FITTOTEXT;
    }

    if (!(m_dwLinkStyle & LKS_NOHANDCURSOR))
        LoadHandCursor();

    CRect rect;
    GetClientRect(&rect);
    m_wndTip.Create(this);
    m_wndTip.AddTool(this, m_strAddress, &rect, 1);

    CStatic::PreSubclassWindow();
}

BOOL CHyperLink::PreTranslateMessage(MSG* pMsg)
{
    m_wndTip.RelayEvent(pMsg);
    return CStatic::PreTranslateMessage(pMsg);
}

// Draws the text in the colour of the link's state over the dialog's own
// background.
HBRUSH CHyperLink::CtlColor(CDC* pDC, UINT)
{
    COLORREF crText;
    if (m_bHot && (m_dwLinkStyle & LKS_HOTCOLOR))
        crText = g_crHot;
    else if (m_bSelected && !(m_dwLinkStyle & LKS_NOSELECTCOLOR))
        crText = g_crSelected;
    else if (m_bFollowed)
        crText = g_crFollowed;
    else
        crText = g_crNormal;
    pDC->SetTextColor(crText);
    pDC->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

// Shows the hand over the link, when there is one.
BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT)
{
    if (g_hHandCursor == nullptr)
        return FALSE;
    SetCursor(g_hHandCursor);
    return TRUE;
}

// The link is hot, and holds the mouse, from the pointer's first movement
// over it until a movement outside it.
void CHyperLink::OnMouseMove(UINT, CPoint point)
{
    if (m_bHot) {
        CRect rect;
        GetClientRect(&rect);
        if (rect.PtInRect(point))
            return;
        m_bHot = FALSE;
        ReleaseCapture();
        Invalidate();
    } else {
        m_bHot = TRUE;
        Invalidate();
        SetCapture();
    }
}

// Opens the address on release after a press, unless the press opened it.
void CHyperLink::OnLButtonUp(UINT, CPoint)
{
    if (m_bSelected && !(m_dwLinkStyle & LKS_OPENONPRESS))
        LaunchTarget();
}

// Draws the link as selected while it has the focus.
void CHyperLink::OnSetFocus(CWnd*)
{
    m_bSelected = TRUE;
    Invalidate();
}

// Losing the focus ends the selected and the hot state, and gives up the
// mouse capture that the hot state holds.
void CHyperLink::OnKillFocus(CWnd*)
{
    m_bHot = FALSE;
    m_bSelected = FALSE;
    if (GetCapture() == m_hWnd)
        ReleaseCapture();
    Invalidate();
}

// The space bar opens the address.
void CHyperLink::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_SPACE)
        LaunchTarget();
    else
        CStatic::OnKeyDown(nChar, nRepCnt, nFlags);
}

// The whole label takes the mouse, though a static text lets it through.
LRESULT CHyperLink::OnNcHitTest(CPoint)
{
    return HTCLIENT;
}

// A press focuses the link and may open it; either way it is selected.
void CHyperLink::OnLButtonDown(UINT, CPoint)
{
    if (m_dwLinkStyle & LKS_FOCUSONCLICK)
        SetFocus();
    if (m_dwLinkStyle & LKS_OPENONPRESS)
        LaunchTarget();
    m_bSelected = TRUE;
}

// Assistive technology sees a link, not the static text that it is made of.
LRESULT CHyperLink::OnGetObject(WPARAM, LPARAM lParam)
{
    return lParam == OBJID_CLIENT ? ROLE_SYSTEM_LINK : Default();
}

// Opens the address without waiting for the opener; its result comes back
// to OnOpened on this thread while the label still exists.
void CHyperLink::LaunchTarget()
{
    const HWND hWnd = m_hWnd;
    OpenAddressInBackground(hWnd, m_strAddress, SW_SHOW, [this, hWnd](int result) {
        if (FromHandlePermanent(hWnd) == this)
            OnOpened(result);
    });
}

// A failure is told with a beep and the reason; a success marks the link followed.
void CHyperLink::OnOpened(int result)
{
    if (result <= 32) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowOpenError(result);
        return;
    }
    m_bFollowed = TRUE;
    Invalidate();
}
