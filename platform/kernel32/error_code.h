// The platform's error code for a system errno.
#pragma once

#include "platform/base/windef.h"

namespace win {

DWORD ErrorCodeOf(int error);

}  // namespace win
