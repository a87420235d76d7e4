#include "controls/hyper_link.h"

using namespace win;

// Resizes the label to its text: vertically centred with SS_CENTERIMAGE,
// else kept at its top; horizontally by its alignment.
void CHyperLink::FitToText()
{
    if (!(m_dwLinkStyle & LKS_FITTOTEXT))
        return;

    // 1. Where the label stands, and its client area.
    CRect rcWnd;
    GetWindowRect(&rcWnd);
    if (CWnd* pParent = GetParent())
        pParent->ScreenToClient(&rcWnd);
    CRect rcClient;
    GetClientRect(&rcClient);

    // 2. What its borders take.
    const int bw = rcWnd.Width() - rcClient.Width();
    const int bh = rcWnd.Height() - rcClient.Height();

    // 3. The text's extent, in the font the label shows: the link font,
    // or its own when no link font could be made.
    CString strText;
    GetWindowText(strText);
    CDC* pDC = GetDC();
    if (pDC == nullptr)
        return;
    CFont* pFont = m_fontLink.m_hObject != nullptr ? &m_fontLink : GetFont();
    CFont* pOldFont = pDC->SelectObject(pFont);
    const CSize extent = pDC->GetTextExtent(strText);
    pDC->SelectObject(pOldFont);
    ReleaseDC(pDC);

    const DWORD dwStyle = GetStyle();

    // 4. Vertical.
    if (dwStyle & SS_CENTERIMAGE)
        InflateRect(&rcWnd, 0, -((rcWnd.Height() - extent.cy) / 2));
    else
        rcWnd.bottom = rcWnd.top + extent.cy;

    // 5. Horizontal.
    if (dwStyle & SS_CENTER)
        InflateRect(&rcWnd, -((rcWnd.Width() - extent.cx) / 2), 0);
    else if (dwStyle & SS_RIGHT)
        rcWnd.left = rcWnd.right - extent.cx;
    else
        rcWnd.right = rcWnd.left + extent.cx;

    // 6. Move it there.
    MoveWindow(rcWnd.left, rcWnd.top, rcWnd.Width() + bw, rcWnd.Height() + bh, TRUE);
}
