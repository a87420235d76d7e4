#include "platform/display/gtk_x11.h"

#include <gdk/gdkx.h>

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

}  // namespace win::display
