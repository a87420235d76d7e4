// The window objects behind HWNDs, and the per-class state of controls.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/user32/winuser.h"

namespace win::user {

struct ThreadQueue;

// Extra state of a window class (list rows, dialog data...).
struct ClassState {
    virtual ~ClassState() = default;
};

struct Window {
    HWND hwnd = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    std::thread::id thread;
    std::shared_ptr<ThreadQueue> queue;
    bool alive = true;           // guarded by queue->lock
    HWND parent = nullptr;       // children only
    HWND owner = nullptr;        // top-level windows only
    std::vector<HWND> children;  // in creation (tab and z) order
    RECT rect{};                 // screen for top-level, parent client for children
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    std::string text;
    HFONT font = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::map<int, LONG_PTR> dialogData;  // DWLP_* slots
    HICON iconSmall = nullptr;
    HICON iconBig = nullptr;
    HMENU systemMenu = nullptr;
    bool alert = false;          // a message box, to assistive technology
    std::string accessibleName;  // annotations for assistive technology
    LRESULT accessibleRole = 0;
    std::unique_ptr<ClassState> state;
};

// The live window behind hwnd, null otherwise. Only its own thread may use it.
Window* Find(HWND hwnd);
std::shared_ptr<Window> FindShared(HWND hwnd);
bool OnOwnThread(const Window& window);

HWND Register(std::shared_ptr<Window> window);
void Unregister(HWND hwnd);

// The top-level window that hwnd belongs to.
HWND TopLevelOf(HWND hwnd);
// All live top-level windows of the calling thread, oldest first.
std::vector<HWND> TopLevelWindows();

// Border widths of the non-client area: left, top (with caption), right, bottom.
RECT FrameInsets(DWORD style, DWORD exStyle);
int CaptionHeight();

// A window class procedure by class name, null when unknown.
WNDPROC ClassProc(const std::string& className);

template <typename State>
State* StateOf(HWND hwnd)
{
    Window* window = Find(hwnd);
    return window ? dynamic_cast<State*>(window->state.get()) : nullptr;
}

}  // namespace win::user
