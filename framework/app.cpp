/*
 * Keeps the one application object in a process-wide pointer and answers the framework's global
 * calls from it. AfxWinMain names the object after the program file unless it was named already,
 * runs InitApplication then InitInstance, and pumps messages until a quit. Message boxes go to the
 * main window or a window it owns.
 */
#include "framework/app.h"

#include <filesystem>

#include "platform/kernel32/libloaderapi.h"

using namespace win;

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// Set by the latest constructor and cleared only by that same object's destructor.
CWinApp* g_pApp = nullptr;

// The program's own module, whose resources the framework loads.
HINSTANCE ProgramModule()
{
    return GetModuleHandleA(nullptr);
}

}  // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_strAppName(lpszAppName != nullptr ? lpszAppName : ""), m_bNameGiven(lpszAppName != nullptr)
{
    // Points into m_strAppName, so it is refreshed whenever that string changes.
    m_pszAppName = m_strAppName.c_str();
    m_hInstance = ProgramModule();
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

void CWinApp::SetProgramPath(LPCTSTR lpszPath)
{
    if (m_bNameGiven || lpszPath == nullptr)
        return;
    // The file name without directories or extension: "/opt/bin/orvane.bin" gives "orvane".
    m_strAppName = std::filesystem::path(lpszPath).stem().string();
    m_pszAppName = m_strAppName.c_str();
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

void CWinApp::OnHelp() {}

BOOL CWinApp::Enable3dControlsStatic()
{
    return TRUE;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

LPCTSTR AfxGetAppName()
{
    return g_pApp != nullptr ? g_pApp->m_pszAppName : "";
}

HINSTANCE AfxGetResourceHandle()
{
    return g_pApp != nullptr ? g_pApp->m_hInstance : ProgramModule();
}

void AfxEnableControlContainer() {}

namespace {

// The main window, or the window active over it when that one is owned by it (a dialog it opened).
CWnd* MessageBoxOwner()
{
    if (g_pApp == nullptr || g_pApp->m_pMainWnd == nullptr || g_pApp->m_pMainWnd->m_hWnd == nullptr)
        return nullptr;
    HWND main = g_pApp->m_pMainWnd->m_hWnd;
    // Walks owners up from the active window; meeting the main window means the active one is it
    // or is owned by it.
    for (HWND hWnd = GetActiveWindow(); hWnd != nullptr; hWnd = GetWindow(hWnd, GW_OWNER)) {
        if (hWnd == main)
            return CWnd::FromHandle(GetActiveWindow());
    }
    return g_pApp->m_pMainWnd;
}

}  // namespace

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT)
{
    if (CWnd* owner = MessageBoxOwner())
        return owner->MessageBox(lpszText, AfxGetAppName(), nType);
    return MessageBoxA(nullptr, lpszText, AfxGetAppName(), nType);
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    app->SetProgramPath(argc > 0 ? argv[0] : nullptr);
    if (!app->InitApplication() || !app->InitInstance())
        return 0;
    MSG msg{};
    // Ends on the quit message (0) or on an error (-1).
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
