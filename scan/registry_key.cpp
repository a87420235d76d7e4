#include "scan/registry_key.h"

#include <cstring>

using namespace win;

CRegistryKey::CRegistryKey(HKEY hKeyRoot) : m_hKey(hKeyRoot) {}

CRegistryKey::~CRegistryKey()
{
    Close();
}

// Opens lpszSubKey below hKeyParent with full access. A key that cannot be
// opened leaves no handle behind, so later steps fail without touching the
// parent.
BOOL CRegistryKey::Open(HKEY hKeyParent, LPCSTR lpszSubKey)
{
    m_strSubKey = lpszSubKey;
    m_lResult = RegOpenKeyExA(hKeyParent, lpszSubKey, 0, KEY_ALL_ACCESS, &m_hKey);
    if (m_lResult != ERROR_SUCCESS)
        m_hKey = nullptr;
    m_dwDataSize = 0;
    m_dwType = 0;
    return m_lResult == ERROR_SUCCESS;
}

void CRegistryKey::Close()
{
    if (m_hKey != nullptr) {
        RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
}

BOOL CRegistryKey::SetStringValue(LPCSTR lpszValueName, LPCSTR lpszValue)
{
    DWORD dwSize = static_cast<DWORD>(std::strlen(lpszValue) + 1);
    m_lResult = RegSetValueExA(m_hKey, lpszValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue), dwSize);
    m_dwDataSize = dwSize;
    m_dwType = REG_SZ;
    return m_lResult == ERROR_SUCCESS;
}

BOOL CRegistryKey::DeleteValue(LPCSTR lpszValueName)
{
    m_lResult = RegDeleteValueA(m_hKey, lpszValueName);
    m_dwType = 0;
    m_dwDataSize = 0;
    return m_lResult == ERROR_SUCCESS;
}

// ERROR_SUCCESS when the open key holds the value, ERROR_FILE_NOT_FOUND when
// it does not, the registry's refusal otherwise; reads nothing else and
// changes nothing, not even the outcome of the last change.
LONG CRegistryKey::LookUpValue(LPCSTR lpszValueName)
{
    return RegQueryValueExA(m_hKey, lpszValueName, nullptr, nullptr, nullptr, nullptr);
}
