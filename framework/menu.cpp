/*
 * Wraps a menu handle in a per-thread CMenu and appends items to it.
 */
#include "framework/menu.h"

#include "framework/temporary_objects.h"
#include "platform/user32/winuser.h"

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    return afx_detail::TemporaryObject<CMenu, &CMenu::m_hMenu>(hMenu);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return win::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
