// Data exchange between a dialog's members and its controls.
#pragma once

#include "framework/string.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;

    // The dialog item nIDC, nullptr when the dialog has none.
    HWND PrepareCtrl(int nIDC);
};

// Binds rControl to item nIDC at the first exchange.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Moves the text of item nIDC to or from value.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
