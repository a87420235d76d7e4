#include "platform/kernel32/string_result.h"
#include "platform/kernel32/sysinfoapi.h"

namespace win {

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    return CopyStringResult("C:\\windows", buffer, size);
}

}  // namespace win
