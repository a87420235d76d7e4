#include "platform/display/gtk_x11.h"

#include <gdk/gdkx.h>

namespace win::display {

guint32 ServerTimeFor(GdkWindow* window) {
    return GDK_IS_X11_WINDOW(window) ? gdk_x11_get_server_time(window) : GDK_CURRENT_TIME;
}

}  // namespace win::display
