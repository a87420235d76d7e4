/*
 * Answers the few questions that need X11. Each function first checks that the GDK window or
 * display is on X11, and otherwise falls back to a neutral answer.
 */
#include "platform/display/gtk_x11.h"

#include <gdk/gdkx.h>

#include <cstdlib>

namespace win::display {

guint32 ServerTimeFor(GdkWindow* window)
{
    return GDK_IS_X11_WINDOW(window) ? gdk_x11_get_server_time(window) : GDK_CURRENT_TIME;
}

bool WindowManagerMoves(GdkWindow* window)
{
    return GDK_IS_X11_WINDOW(window) &&
           gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                               gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"));
}

double XftDpi(GdkDisplay* display)
{
    if (!GDK_IS_X11_DISPLAY(display))
        return 0;
    const char* value = XGetDefault(GDK_DISPLAY_XDISPLAY(display), "Xft", "dpi");
    double dpi = value ? std::strtod(value, nullptr) : 0;
    // Values outside 24 to 960 count as unset, and so does a string strtod cannot parse, which it
    // reads as 0.
    return dpi >= 24 && dpi <= 960 ? dpi : 0;
}

}  // namespace win::display
