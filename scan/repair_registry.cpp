#include <string>

#include "scan/registry_key.h"
#include "scan/scan.h"

using namespace win;

namespace {

const char* const RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const MAIN_KEY = "Software\\Microsoft\\Internet Explorer\\Main";
const char* const WORM_VALUES[] = {"MSKernel32", "Win32DLL", "WIN-BUGSFIX"};
const char* const START_PAGE = "Start Page";
// A start page longer than this is told by its size alone.
constexpr DWORD START_PAGE_SHOWN_LIMIT = 4096;

}  // namespace

// Removes the worm's three start-up entries and resets the start page. The
// registry is read once, and the look and every step work on that one copy,
// which is written back at the end; the first step that the registry refused
// is kept for the result. Examining only, it tells which of the worm's
// entries are there and what the start page holds, and changes nothing.
void CScan::RepairRegistry()
{
    RegistryReading reading;
    CRegistryKey key(HKEY_LOCAL_MACHINE);
    if (!UserRegistryReadable())
        return;
    if (m_bReportOnly) {
        // A Run key that is not there holds none of the entries.
        bool bOpened = key.Open(HKEY_LOCAL_MACHINE, RUN_KEY);
        if (!bOpened && key.m_lResult != ERROR_FILE_NOT_FOUND)
            NoteRegistryResult(key.m_lResult);
        else
            for (LPCSTR lpszValue : WORM_VALUES)
                if (LONG lResult = bOpened ? key.LookUpValue(lpszValue) : ERROR_FILE_NOT_FOUND;
                    lResult == ERROR_SUCCESS || lResult == ERROR_FILE_NOT_FOUND)
                    m_observer.OnRegistryValue(RUN_KEY, lpszValue, lResult == ERROR_SUCCESS);
                else
                    NoteRegistryResult(lResult);
        key.Close();
        m_startPage = ReadStartPage();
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
    BOOL bStartPageSet = key.SetStringValue(START_PAGE, BLANK_START_PAGE);
    NoteRegistryResult(key.m_lResult);
    key.Close();

    LONG lFlushed = RegFlushKey(HKEY_LOCAL_MACHINE);
    NoteRegistryResult(lFlushed);
    m_startPage.bSet = bStartPageSet && lFlushed == ERROR_SUCCESS;
}

// False, with the failure kept, when the machine's user registry (which
// tells its Windows version) is there but cannot be read: the registry is
// then left as it is.
BOOL CScan::UserRegistryReadable()
{
    HKEY hKey = nullptr;
    LONG lResult = RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_QUERY_VALUE, &hKey);
    RegCloseKey(hKey);
    if (lResult == ERROR_SUCCESS || lResult == ERROR_FILE_NOT_FOUND)
        return TRUE;
    NoteRegistryResult(lResult);
    m_bUserRegistryFailed = TRUE;
    return FALSE;
}

// Reads, before the repair, whether it will change anything: a worm's entry
// to delete, or a start page that is not "about:blank" yet. A key or value
// that could not be read is a failure, never taken for one that is missing.
RegistryState CScan::LookAtRegistry()
{
    CRegistryKey key(HKEY_LOCAL_MACHINE);
    if (!key.Open(HKEY_LOCAL_MACHINE, "Software")) {
        if (key.m_lResult == ERROR_FILE_NOT_FOUND)
            return REGISTRY_NOT_PRESENT;
        NoteRegistryResult(key.m_lResult);
        return REGISTRY_REPAIRED;
    }
    key.Close();
    m_strRegistryNeeds.Empty();
    auto need = [this](LPCSTR lpszWhat) {
        m_strRegistryNeeds += (m_strRegistryNeeds.IsEmpty() ? "" : ", ") + CString(lpszWhat);
    };
    if (key.Open(HKEY_LOCAL_MACHINE, RUN_KEY)) {
        for (LPCSTR lpszValue : WORM_VALUES) {
            LONG lResult = key.LookUpValue(lpszValue);
            if (lResult == ERROR_SUCCESS)
                need(lpszValue);
            else if (lResult != ERROR_FILE_NOT_FOUND)
                NoteRegistryResult(lResult);
        }
    } else {
        NoteRegistryResult(key.m_lResult);
    }
    key.Close();
    m_startPage = ReadStartPage();
    if (m_startPage.held != StartPageOutcome::UNREAD &&
        (m_startPage.held != StartPageOutcome::TEXT || m_startPage.strText != BLANK_START_PAGE))
        need(START_PAGE);
    return m_strRegistryNeeds.IsEmpty() ? REGISTRY_NOTHING_TO_REPAIR : REGISTRY_REPAIRED;
}

// A key or value that could not be read is a failure, kept for the result.
// Without the key there is no start page to tell of (and the repair sets
// none). Only a plain text (REG_SZ) is shown as the text it holds.
StartPageOutcome CScan::ReadStartPage()
{
    StartPageOutcome page;
    CRegistryKey key(HKEY_LOCAL_MACHINE);
    if (!key.Open(HKEY_LOCAL_MACHINE, MAIN_KEY)) {
        NoteRegistryResult(key.m_lResult);
        return page;
    }
    DWORD dwType = 0;
    DWORD dwSize = 0;
    LONG lResult = RegQueryValueExA(key.m_hKey, START_PAGE, nullptr, &dwType, nullptr, &dwSize);
    if (lResult == ERROR_FILE_NOT_FOUND) {
        page.held = StartPageOutcome::NOT_SET;
        return page;
    }
    if (lResult == ERROR_SUCCESS && dwType != REG_SZ) {
        page.held = StartPageOutcome::NOT_TEXT;
        return page;
    }
    if (lResult == ERROR_SUCCESS && dwSize > START_PAGE_SHOWN_LIMIT) {
        page.held = StartPageOutcome::LONG_TEXT;
        page.dwSize = dwSize;
        return page;
    }
    std::string text(dwSize, '\0');
    if (lResult == ERROR_SUCCESS)
        lResult =
            RegQueryValueExA(key.m_hKey, START_PAGE, nullptr, &dwType, reinterpret_cast<BYTE*>(text.data()), &dwSize);
    NoteRegistryResult(lResult);
    if (lResult != ERROR_SUCCESS || dwType != REG_SZ)
        return page;
    page.held = StartPageOutcome::TEXT;
    page.strText = CString(text.c_str());
    return page;
}
