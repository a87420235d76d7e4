#include <cstring>
#include <string_view>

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

    m_registryState = LookAtRegistry();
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

// Reads, before the repair, whether it will change anything: a worm's entry
// to delete, or a start page that is not "about:blank" yet.
CScan::RegistryState CScan::LookAtRegistry()
{
    CRegistryKey key(HKEY_LOCAL_MACHINE);
    if (!key.Open(HKEY_LOCAL_MACHINE, "Software")) {
        if (key.m_lResult == ERROR_FILE_NOT_FOUND)
            return REGISTRY_NOT_PRESENT;
        return REGISTRY_REPAIRED;
    }
    key.Close();
    m_strRegistryNeeds.Empty();
    auto need = [this](LPCSTR lpszWhat) {
        m_strRegistryNeeds += (m_strRegistryNeeds.IsEmpty() ? "" : ", ") + CString(lpszWhat);
    };
    if (key.Open(HKEY_LOCAL_MACHINE, RUN_KEY))
        for (LPCSTR lpszValue : WORM_VALUES)
            if (key.HasValue(lpszValue))
                need(lpszValue);
    key.Close();
    if (key.Open(HKEY_LOCAL_MACHINE, MAIN_KEY)) {
        char szStartPage[16] = {};
        DWORD dwSize = sizeof szStartPage;
        DWORD dwType = 0;
        LONG lResult =
            RegQueryValueExA(key.m_hKey, "Start Page", nullptr, &dwType, reinterpret_cast<BYTE*>(szStartPage), &dwSize);
        if (lResult != ERROR_SUCCESS || dwType != REG_SZ ||
            std::string_view(szStartPage, strnlen(szStartPage, dwSize)) != "about:blank")
            need("Start Page");
    }
    key.Close();
    return m_strRegistryNeeds.IsEmpty() ? REGISTRY_NOTHING_TO_REPAIR : REGISTRY_REPAIRED;
}
