// The on-screen display: one undecorated GTK window per top-level window.
#pragma once

#include <memory>

#include "platform/display/display.h"

namespace win::display {

// Null when no display can be opened.
std::unique_ptr<Backend> MakeGtkBackend();

}  // namespace win::display
