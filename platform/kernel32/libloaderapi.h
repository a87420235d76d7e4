// Loading program files as modules.
#pragma once

#include "platform/base/windef.h"

namespace win {

// The program's own module for a null name; null for any other name, since
// the program is the only module there is.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Windows program files cannot be loaded as modules on this system: the
// answer is always null, and callers go on as for a missing file.
HMODULE LoadLibraryA(LPCSTR fileName);

// FALSE: no module loaded by LoadLibraryA is ever there to free.
BOOL FreeLibrary(HMODULE module);

}  // namespace win
