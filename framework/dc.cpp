/*
 * Wraps a device context handle for drawing calls; CPaintDC attaches the context from BeginPaint
 * and hands it back with EndPaint on destruction.
 */
#include "framework/dc.h"

#include <cstring>

#include "framework/temporary_objects.h"
#include "framework/wnd.h"

using namespace win;

CDC* CDC::FromHandle(HDC hDC)
{
    return afx_detail::TemporaryObject<CDC, &CDC::m_hDC>(hDC);
}

BOOL CDC::Attach(HDC hDC)
{
    // Refuses a null handle and refuses to replace a handle already attached; Detach clears it for
    // reuse.
    if (hDC == nullptr || m_hDC != nullptr)
        return FALSE;
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    m_hDC = nullptr;
    return hDC;
}

CFont* CDC::SelectObject(CFont* pFont)
{
    // The previous font handle comes back wrapped in a CFont from FromHandle.
    HGDIOBJ previous = ::win::SelectObject(m_hDC, pFont != nullptr ? pFont->m_hObject : nullptr);
    return CFont::FromHandle(static_cast<HFONT>(previous));
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    return ::win::SetTextColor(m_hDC, crColor);
}

int CDC::SetBkMode(int nBkMode)
{
    return ::win::SetBkMode(m_hDC, nBkMode);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    SIZE size{0, 0};
    GetTextExtentPoint32A(m_hDC, lpszString, nCount, &size);
    return size;
}

CSize CDC::GetTextExtent(const CString& str) const
{
    return GetTextExtent(str, str.GetLength());
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::win::DrawIcon(m_hDC, x, y, hIcon);
}

BOOL CDC::DrawIcon(POINT point, HICON hIcon)
{
    return DrawIcon(point.x, point.y, hIcon);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd)
{
    std::memset(&m_ps, 0, sizeof(m_ps));
    Attach(BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    EndPaint(m_hWnd, &m_ps);
    // Clears the handle after EndPaint so the object no longer refers to the ended context.
    Detach();
}
