// The About box: title, copyright line, logo and the maker's web address.
#pragma once

#include "controls/hyper_link.h"
#include "framework/framework.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

    CHyperLink m_wndLink;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    DECLARE_MESSAGE_MAP()
};
