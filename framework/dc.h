// CDC and CPaintDC: drawing on a window through a device context.
#pragma once

#include "framework/font.h"
#include "framework/geometry.h"
#include "framework/string.h"
#include "platform/user32/winuser.h"

class CWnd;

// Wraps a device context it does not own.
class CDC {
public:
    CDC() = default;
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;

    static CDC* FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }

    // Selects pFont; answers the font that was selected before.
    CFont* SelectObject(CFont* pFont);
    COLORREF SetTextColor(COLORREF crColor);
    int SetBkMode(int nBkMode);
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;
    BOOL DrawIcon(int x, int y, HICON hIcon);
    BOOL DrawIcon(win::POINT point, HICON hIcon);
};

// The device context of a WM_PAINT, from BeginPaint to EndPaint.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    win::PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};
