// CToolTipCtrl: a tooltip window showing texts for rectangles of other windows.
#pragma once

#include "framework/wnd.h"

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool);
    // Lets the tooltip see a message bound for a tool, so it can time its showing.
    void RelayEvent(LPMSG lpMsg);
};
