// CWinApp: the application object, and the framework's process-wide calls.
#pragma once

#include <string>

#include "framework/wnd.h"

// Command of the Help key and button.
constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // The one application object of the process. A null name stands for the program
    // file's name without its extension.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCTSTR m_pszAppName;
    HINSTANCE m_hInstance;
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitApplication();
    // Runs the program; FALSE ends it.
    virtual BOOL InitInstance();

    // The program has no help content: the Help command does nothing.
    void OnHelp();
    // Our controls always have the three-dimensional look.
    BOOL Enable3dControlsStatic();

    // Names the program after its file, when no name was given (called at start-up).
    void SetProgramPath(LPCTSTR lpszPath);

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::string m_strAppName;
    bool m_bNameGiven;
};

CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();
HINSTANCE AfxGetResourceHandle();
// Controls are all our own: there is no container to enable.
void AfxEnableControlContainer();
// A box owned by the main window (or the window active over it), captioned with the application's name.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = win::MB_OK, UINT nIDHelp = 0);

// Starts the application object: InitApplication, then InitInstance; a message loop
// follows only when InitInstance answers TRUE. Returns the program's exit code.
int AfxWinMain(int argc, char** argv);

// AfxWinMain once a display can show the program's windows; without one, says
// so on standard error and returns 1.
int AfxWinMainOnDisplay(int argc, char** argv);
