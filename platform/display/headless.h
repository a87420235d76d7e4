// The headless display: windows live in memory only.
#pragma once

#include <memory>

#include "platform/display/display.h"

namespace win::display {

std::unique_ptr<Backend> MakeHeadlessBackend();

// What the last copy put on the headless clipboard.
std::string HeadlessClipboardText();

}  // namespace win::display
