// Keys of the on-screen display as the window system's virtual keys.
#pragma once

#include "platform/base/windef.h"

namespace win::display {

// The virtual key of a GDK key value; 0 for keys the window system does not use.
UINT VirtualKeyOf(unsigned keyval);

}  // namespace win::display
