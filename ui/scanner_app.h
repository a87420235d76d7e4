// The application object: runs the main dialog and ends with it.
#pragma once

#include "framework/framework.h"

class CScannerApp : public CWinApp {
public:
    CScannerApp();

    virtual BOOL InitInstance();

    DECLARE_MESSAGE_MAP()
};
