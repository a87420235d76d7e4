/*
 * Wraps a platform font handle kept in m_hObject. CreateFontIndirect fills it only while it is
 * empty, DeleteObject frees and clears it, and the destructor calls DeleteObject. Wrappers from
 * FromHandle come from the per-thread table instead.
 */
#include "framework/font.h"

#include "framework/temporary_objects.h"

CFont::~CFont()
{
    DeleteObject();
}

CFont* CFont::FromHandle(HFONT hFont)
{
    return afx_detail::TemporaryObject<CFont, &CFont::m_hObject, HGDIOBJ>(static_cast<HGDIOBJ>(hFont));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    // An object that already holds a font refuses to make a second one, so the first handle is not
    // lost.
    if (m_hObject != nullptr)
        return FALSE;
    m_hObject = win::CreateFontIndirectA(lpLogFont);
    return m_hObject != nullptr;
}

int CFont::GetLogFont(LOGFONT* pLogFont) const
{
    return win::GetObjectA(m_hObject, sizeof(LOGFONT), pLogFont);
}

BOOL CFont::DeleteObject()
{
    if (m_hObject == nullptr)
        return FALSE;
    const BOOL deleted = win::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}
