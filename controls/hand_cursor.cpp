#include "controls/hyper_link.h"

#include <string>

#include "platform/kernel32/libloaderapi.h"
#include "platform/kernel32/sysinfoapi.h"

using namespace win;

HCURSOR g_hHandCursor = nullptr;

namespace {

// The hand cursor among the Windows help program's resources.
constexpr UINT_PTR HELP_HAND_CURSOR = 106;

}  // namespace

// Takes a copy of the help program's hand cursor; where that cannot be had,
// the display's own hand.
void CHyperLink::LoadHandCursor()
{
    if (g_hHandCursor != nullptr)
        return;

    TCHAR szWindowsDir[MAX_PATH];
    GetWindowsDirectoryA(szWindowsDir, MAX_PATH);
    std::string strHelpProgram = std::string(szWindowsDir) + "\\winhlp32.exe";

    if (HMODULE hModule = LoadLibraryA(strHelpProgram.c_str())) {
        if (HCURSOR hCursor = LoadCursorA(hModule, MAKEINTRESOURCEA(HELP_HAND_CURSOR)))
            g_hHandCursor = CopyIcon(hCursor);
        FreeLibrary(hModule);
    }

    if (g_hHandCursor == nullptr)
        g_hHandCursor = LoadCursorA(nullptr, IDC_HAND);
}
