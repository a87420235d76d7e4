// The calling thread's last error: what the last failing call set.
#pragma once

#include "platform/base/windef.h"

namespace win {

DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace win
