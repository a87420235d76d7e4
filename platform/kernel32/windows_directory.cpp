/*
 * Reports the fixed path C:\windows through the usual Win32 buffer rules.
 */
#include "platform/base/call_boundary.h"
#include "platform/kernel32/string_result.h"
#include "platform/kernel32/sysinfoapi.h"

namespace win {

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    return CallBoundary(UINT{0}, [&]() -> UINT { return CopyStringResult("C:\\windows", buffer, size); });
}

}  // namespace win
