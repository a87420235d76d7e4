// CFont: a font object that owns its platform font.
#pragma once

#include "framework/afx_types.h"
#include "platform/gdi32/wingdi.h"

using LOGFONT = win::LOGFONTA;

class CFont {
public:
    CFont() = default;
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    HGDIOBJ m_hObject = nullptr;

    // A wrapper for a font that no CFont owns (it is never deleted through the wrapper).
    static CFont* FromHandle(HFONT hFont);

    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    int GetLogFont(LOGFONT* pLogFont) const;
    BOOL DeleteObject();
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};
