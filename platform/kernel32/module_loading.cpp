#include "platform/kernel32/libloaderapi.h"

namespace win {

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    // Never null: to LoadIconA and its kin a null module means the system's own resources.
    return moduleName == nullptr ? reinterpret_cast<HMODULE>(0x00400000) : nullptr;
}

HMODULE LoadLibraryA(LPCSTR)
{
    return nullptr;
}

BOOL FreeLibrary(HMODULE)
{
    return FALSE;
}

}  // namespace win
