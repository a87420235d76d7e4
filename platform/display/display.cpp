/*
 * Chooses once per process which display backend serves the window system, and holds the host that
 * backends call back into. Current builds the backend lazily under g_choiceLock: GTK unless
 * headless was asked for, no display name is set or GTK cannot start, and headless otherwise.
 * UseHeadless only has an effect before that first choice.
 */
#include "platform/display/display.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/base/call_boundary.h"
#include "platform/display/gtk.h"
#include "platform/display/headless.h"

namespace win::display {
namespace {

std::mutex g_choiceLock;
std::unique_ptr<Backend> g_backend;
bool g_headless = false;
Host* g_host = nullptr;

bool HeadlessAskedFor()
{
    const char* flag = std::getenv("ORVANE_HEADLESS");
    return flag && std::strcmp(flag, "1") == 0;
}

bool HeadlessRequested()
{
    const char* name = std::getenv("DISPLAY");
    return HeadlessAskedFor() || !name || !*name;
}

}  // namespace

int ScaledDpi(double dpi)
{
    const char* scale = std::getenv("GDK_DPI_SCALE");
    double factor = scale ? std::strtod(scale, nullptr) : 1;
    // Unset or unparsable (strtod gives 0) or out-of-range scales fall back to 1; e.g. 96 dpi at
    // scale 1.5 gives 144.
    if (!(factor > 0 && factor <= 8))
        factor = 1;
    return int(dpi * factor + 0.5);
}

Backend& Current()
{
    std::lock_guard lock(g_choiceLock);
    if (!g_backend) {
        if (!g_headless && !HeadlessRequested())
            g_backend = MakeGtkBackend();
        // Headless is recorded both when it was asked for and when GTK could not start.
        g_headless = !g_backend;
        if (!g_backend)
            g_backend = MakeHeadlessBackend();
    }
    return *g_backend;
}

void UseHeadless()
{
    std::lock_guard lock(g_choiceLock);
    if (!g_backend) {
        g_headless = true;
        g_backend = MakeHeadlessBackend();
    }
}

bool IsHeadless()
{
    Current();
    return g_headless;
}

bool CanShowWindows()
{
    // False only when the backend fell back to headless without being asked for, e.g. with an
    // empty display name.
    return !IsHeadless() || HeadlessAskedFor();
}

void SetHost(Host* host)
{
    g_host = host;
}

Host* CurrentHost()
{
    return g_host;
}

bool RenderWindowToPng(HWND top, const std::string& path)
{
    return CallBoundary(false, [&]() -> bool {
        if (!g_host)
            return false;
        SIZE size = g_host->Size(top);
        if (size.cx <= 0 || size.cy <= 0)
            return false;
        // Paints into an in-memory image through the host, so this works with either backend.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
        cairo_t* cr = cairo_create(surface);
        g_host->Paint(top, cr);
        cairo_destroy(cr);
        bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return written;
    });
}

}  // namespace win::display
