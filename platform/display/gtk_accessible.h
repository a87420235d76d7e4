// Accessibility of the on-screen display: the drawing area of each window
// hands ATK one object per control, and atk-bridge carries them to AT-SPI.
#pragma once

#include <gtk/gtk.h>

#include "platform/display/display.h"

namespace win::display {

// The drawing area that shows top; its accessible object lists top's controls.
GtkWidget* NewAccessibleArea(HWND top);

// Gives top's GTK window the role of a dialog or, for a message box, an alert.
void SetWindowRole(GtkWidget* window, HWND top);

// Emits the events that screen readers follow for a change of control, one of
// area's. Text changes are held back to a few a second.
void EmitAccessibleChange(GtkWidget* area, HWND control, AccessibleChange change, int detail);

}  // namespace win::display
