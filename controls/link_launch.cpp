#include "controls/link_launch.h"

#include <cstring>

#include "framework/app.h"
#include "platform/advapi32/winreg.h"
#include "platform/shell32/shellapi.h"
#include "platform/shell32/winexec.h"
#include "platform/user32/winuser.h"

using win::HKEY;
using win::HKEY_CLASSES_ROOT;

namespace {

// Room for two paths: the class name, then its command key, then the command.
constexpr int COMMAND_BUFFER_SIZE = 520;
constexpr int VALUE_BUFFER_SIZE = 260;

struct OpenError {
    int code;
    LPCTSTR text;
};

const OpenError g_openErrors[] = {
    {0, "The operating system is out\nof memory or resources."},  // 0 has no name
    {win::ERROR_FILE_NOT_FOUND, "The specified file was not found."},
    {win::ERROR_PATH_NOT_FOUND, "The specified path was not found."},
    {win::SE_ERR_ACCESSDENIED, "The operating system denied\naccess to the specified file."},
    {win::SE_ERR_OOM, "There was not enough memory to complete the operation."},
    {win::ERROR_BAD_FORMAT, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {win::SE_ERR_SHARE, "A sharing violation occurred. "},
    {win::SE_ERR_ASSOCINCOMPLETE, "The filename association is\nincomplete or invalid."},
    {win::SE_ERR_DDETIMEOUT, "The DDE transaction could not\nbe completed because the request timed out."},
    {win::SE_ERR_DDEFAIL, "The DDE transaction failed."},
    {win::SE_ERR_DDEBUSY,
     "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
    {win::SE_ERR_NOASSOC, "There is no application associated\nwith the given filename extension."},
    {win::SE_ERR_DLLNOTFOUND, "The specified dynamic-link library was not found."},
};

}  // namespace

int OpenAddress(LPCTSTR address, int showCommand)
{
    // 1. The shell's own handling of the address.
    int result = static_cast<int>(
        reinterpret_cast<INT_PTR>(win::ShellExecuteA(nullptr, "open", address, nullptr, nullptr, showCommand)));
    if (static_cast<UINT>(result) > 32)
        return result;

    // 2. The file class of web pages.
    TCHAR command[COMMAND_BUFFER_SIZE];
    if (ReadKeyDefaultValue(HKEY_CLASSES_ROOT, ".htm", command) != win::ERROR_SUCCESS)
        return result;

    // 3. That class's open command; a class name of at most 259 characters
    // leaves room for the key path.
    std::strcat(command, "\\shell\\open\\command");
    if (ReadKeyDefaultValue(HKEY_CLASSES_ROOT, command, command) != win::ERROR_SUCCESS)
        return result;

    // 4. Cut at the quoted placeholder, else at the bare one. In UTF-8 no byte
    // of a multibyte character equals an ASCII byte, so a byte search honours them.
    CString commandLine(command);
    int cut = commandLine.Find("\"%1\"");
    if (cut == -1)
        cut = commandLine.Find("%1");
    if (cut != -1)
        commandLine = commandLine.Left(cut);

    // 5. The address follows one blank; the line grows as long as it needs.
    commandLine += " ";
    commandLine += address;

    // 6. Start it.
    return static_cast<int>(win::WinExec(commandLine, static_cast<UINT>(showCommand)));
}

LONG ReadKeyDefaultValue(HKEY rootKey, LPCTSTR subkeyName, LPTSTR outText)
{
    HKEY hKey;
    LONG status = win::RegOpenKeyExA(rootKey, subkeyName, 0, win::KEY_QUERY_VALUE, &hKey);
    if (status != win::ERROR_SUCCESS)
        return status;

    // A value that is not text, or does not fit, is a non-zero status.
    TCHAR value[VALUE_BUFFER_SIZE];
    LONG cbValue = sizeof value;
    status = win::RegQueryValueA(hKey, nullptr, value, &cbValue);
    win::RegCloseKey(hKey);
    if (status != win::ERROR_SUCCESS)
        return status;

    std::strcpy(outText, value);
    return win::ERROR_SUCCESS;
}

CString OpenErrorText(int code)
{
    CString text;
    for (const OpenError& error : g_openErrors)
        if (error.code == code)
            text = error.text;
    if (text.IsEmpty())
        text.Format("Unknown Error (%d) occurred.", code);
    return "Can't open link:\n\n" + text;
}

void ShowOpenError(int code)
{
    AfxMessageBox(OpenErrorText(code), win::MB_ICONEXCLAMATION);
}
