// The few X11 details of the on-screen display, apart from Xlib's macros.
#pragma once

#include <gdk/gdk.h>

namespace win::display {

// The X server's time now, for focus requests that window managers honour.
guint32 ServerTimeFor(GdkWindow* window);

// The X resource Xft.dpi, 0 when it is not set.
double XftDpi(GdkDisplay* display);

// Whether a window manager runs that moves windows on request.
bool WindowManagerMoves(GdkWindow* window);

}  // namespace win::display
