// The headless display: windows live in memory only.
#pragma once

#include <memory>

#include "platform/display/display.h"

namespace win::display {

std::unique_ptr<Backend> MakeHeadlessBackend();

}  // namespace win::display
