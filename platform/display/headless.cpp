/*
 * Provides a display backend that draws nothing. Every window call is a no-op and the screen is a
 * fixed 1024×768. Only the clipboard keeps state, in one process-wide string under a mutex, so
 * HeadlessClipboardText can read what SetClipboardText last stored, even from another thread.
 */
#include "platform/display/headless.h"

#include <mutex>

namespace win::display {
namespace {

std::mutex g_clipboardLock;
std::string g_clipboard;

class HeadlessBackend final : public Backend {
public:
    SIZE ScreenSize() override { return SIZE{1024, 768}; }
    int Dpi() override { return ScaledDpi(96); }
    void Show(HWND, bool) override {}
    void Place(HWND, const RECT&) override {}
    void SetTitle(HWND, const std::string&) override {}
    void SetIcon(HWND, const std::vector<IconPicture>&) override {}
    void Invalidate(HWND) override {}
    void Forget(HWND) override {}
    void Activate(HWND) override {}
    bool BeginMoveDrag(HWND, POINT) override { return false; }
    void SetCursorShape(CursorShape) override {}
    void Beep() override {}
    void AccessibleChanged(HWND, HWND, AccessibleChange, int) override {}
    void SetClipboardText(const std::string& text) override
    {
        std::lock_guard lock(g_clipboardLock);
        g_clipboard = text;
    }
    // No thread counts as the pump thread, and Pump and Wake return at once.
    bool IsPumpThread() override { return false; }
    void Pump(int) override {}
    void Wake() override {}
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend()
{
    return std::make_unique<HeadlessBackend>();
}

std::string HeadlessClipboardText()
{
    std::lock_guard lock(g_clipboardLock);
    return g_clipboard;
}

}  // namespace win::display
