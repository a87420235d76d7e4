#include "platform/kernel32/libloaderapi.h"

namespace win {

HMODULE LoadLibraryA(LPCSTR)
{
    return nullptr;
}

BOOL FreeLibrary(HMODULE)
{
    return FALSE;
}

}  // namespace win
