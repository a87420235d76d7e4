#include "scan/RegistryKey.h"
#include "ui/ScannerDlg.h"

using namespace win;

// Removes the worm's three start-up entries and resets the start page.
void CScannerDlg::RepairRegistry()
{
    CRegistryKey key(HKEY_LOCAL_MACHINE);

    key.Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    key.DeleteValue("MSKernel32");
    key.DeleteValue("Win32DLL");
    key.DeleteValue("WIN-BUGSFIX");
    key.Close();

    key.Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Main");
    key.SetStringValue("Start Page", "about:blank");
    key.Close();
}
