#include "scan/registry_key.h"
#include "scan/scan.h"

using namespace win;

namespace {

const char* const RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const MAIN_KEY = "Software\\Microsoft\\Internet Explorer\\Main";
const char* const WORM_VALUES[] = {"MSKernel32", "Win32DLL", "WIN-BUGSFIX"};

}  // namespace

// Removes the worm's three start-up entries and resets the start page. The
// first step that the registry refused is kept for the verdict. Examining
// only, it tells which of the worm's entries are there and changes nothing.
void CScan::RepairRegistry()
{
    CRegistryKey key(HKEY_LOCAL_MACHINE);
    if (m_bReportOnly) {
        key.Open(HKEY_LOCAL_MACHINE, RUN_KEY);
        for (LPCSTR lpszValue : WORM_VALUES)
            m_observer.ReportRegistryValue(RUN_KEY, lpszValue, key.HasValue(lpszValue));
        key.Close();
        return;
    }

    key.Open(HKEY_LOCAL_MACHINE, RUN_KEY);
    NoteRegistryResult(key.m_lResult);
    for (LPCSTR lpszValue : WORM_VALUES) {
        key.DeleteValue(lpszValue);
        NoteRegistryResult(key.m_lResult);
    }
    key.Close();

    key.Open(HKEY_LOCAL_MACHINE, MAIN_KEY);
    NoteRegistryResult(key.m_lResult);
    key.SetStringValue("Start Page", "about:blank");
    NoteRegistryResult(key.m_lResult);
    key.Close();
}
