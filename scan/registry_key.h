// One registry key, opened and changed by the registry repair, with the
// outcome of its last operation.
#pragma once

#include "framework/object.h"
#include "framework/string.h"
#include "platform/advapi32/winreg.h"

class CRegistryKey : public CObject {
public:
    explicit CRegistryKey(win::HKEY hKeyRoot);
    virtual ~CRegistryKey();

    BOOL Open(win::HKEY hKeyParent, LPCSTR lpszSubKey);
    void Close();
    BOOL SetStringValue(LPCSTR lpszValueName, LPCSTR lpszValue);
    BOOL DeleteValue(LPCSTR lpszValueName);
    LONG LookUpValue(LPCSTR lpszValueName);

    LONG m_lResult;
    DWORD m_dwType;
    DWORD m_dwDataSize;
    win::HKEY m_hKey;
    CString m_strSubKey;
};
