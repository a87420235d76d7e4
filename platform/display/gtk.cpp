#include "platform/display/gtk.h"

namespace win::display {

std::unique_ptr<Backend> MakeGtkBackend() { return nullptr; }

}  // namespace win::display
