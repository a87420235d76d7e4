// The display that shows top-level windows: one small interface, with a
// headless variant (memory only) and an on-screen GTK variant beside it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "platform/display/accessible.h"

namespace win::display {

enum class CursorShape { Arrow, Hand, SizeWE };

enum class InputKind { MouseMove, ButtonDown, ButtonUp, Wheel, KeyDown, KeyUp, FocusIn, FocusOut, CloseRequest };

// Input on a top-level window; x, y are relative to the window's outer corner,
// screenX, screenY the pointer's place on the screen.
struct InputEvent {
    InputKind kind = InputKind::MouseMove;
    HWND window = nullptr;
    int x = 0;
    int y = 0;
    int screenX = 0;
    int screenY = 0;
    int button = 1;  // 1 left, 3 right
    UINT key = 0;    // virtual key
    int wheel = 0;   // turned away from the user, in notches of WHEEL_DELTA
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// One image of a window's icon: 0xAARRGGBB, not premultiplied, rows top down.
struct IconPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// How a top-level window is to be shown.
struct TopLevelInfo {
    std::string title;
    HWND owner = nullptr;
    RECT screenRect{};
    bool popup = false;  // menus and tooltips: placed exactly, never given the input focus
};

// What the window system offers a backend.
class Host {
public:
    virtual ~Host() = default;
    virtual TopLevelInfo Describe(HWND top) = 0;
    // The texts that top shows (its own and its visible children's), one a line.
    virtual std::string Text(HWND top) = 0;
    // Paints top (frame and client area) with its outer corner at 0, 0.
    virtual void Paint(HWND top, cairo_t* cr) = 0;
    virtual SIZE Size(HWND top) = 0;
    virtual void Input(const InputEvent& event) = 0;
    // Something other than the window system (a window manager) put top's outer corner at corner.
    virtual void Moved(HWND top, POINT corner) = 0;
    // Assistive technology: top itself and its controls, in tab order; one
    // control; and what it asks of a control.
    virtual AccessibleNode DescribeAccessible(HWND window) = 0;
    virtual std::vector<HWND> AccessibleChildren(HWND top) = 0;
    virtual void DoAccessibleAction(HWND control) = 0;
    virtual bool FocusAccessible(HWND control) = 0;
    // Selects (or clears) a table's row, every row with row -1.
    virtual void SelectAccessibleRow(HWND table, int row, bool selected) = 0;
    // Chooses the entry of an open menu.
    virtual void ChooseMenuItem(HWND menu, int item) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual SIZE ScreenSize() = 0;
    // The resolution that text and dialog units are laid out at, in dots per inch.
    virtual int Dpi() = 0;
    virtual void Show(HWND top, bool visible) = 0;
    virtual void Place(HWND top, const RECT& screenRect) = 0;
    virtual void SetTitle(HWND top, const std::string& title) = 0;
    // The icon that the desktop shows for top (its taskbar button, its switcher entry).
    virtual void SetIcon(HWND top, const std::vector<IconPicture>& images) = 0;
    virtual void Invalidate(HWND top) = 0;
    virtual void Forget(HWND top) = 0;
    virtual void Activate(HWND top) = 0;
    // Hands a drag of top's caption, the pointer at screen, to a window manager;
    // false when there is none to take it.
    virtual bool BeginMoveDrag(HWND top, POINT screen) = 0;
    virtual void SetCursorShape(CursorShape shape) = 0;
    virtual void Beep() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // Tells assistive technology that something about control (or top itself) changed.
    virtual void AccessibleChanged(HWND top, HWND control, AccessibleChange change, int detail) = 0;
    // The backend's event loop runs on one thread; GetMessage there waits in Pump.
    virtual bool IsPumpThread() = 0;
    virtual void Pump(int timeoutMs) = 0;
    virtual void Wake() = 0;
};

// dpi times GDK_DPI_SCALE, when that is a sensible factor.
int ScaledDpi(double dpi);

// The backend in use: on screen when a display can be opened and
// ORVANE_HEADLESS is not 1, headless otherwise.
Backend& Current();
// Chooses the headless backend (before first use).
void UseHeadless();
bool IsHeadless();
// False when a display was wanted but none could be opened.
bool CanShowWindows();

void SetHost(Host* host);
// The window system connected by SetHost; null before.
Host* CurrentHost();

// For tests: renders top with its frame into a PNG file of the window's size.
bool RenderWindowToPng(HWND top, const std::string& path);

}  // namespace win::display
