// advapi32's registry calls: keys of the machine's registry files opened by
// handle, read and written with the Win32 names and results. Text is UTF-8,
// the ANSI code page of this platform. Nothing throws; every call returns
// ERROR_SUCCESS or a Win32 error code.
#pragma once

#include "platform/base/windef.h"

namespace win {

// The predefined keys. HKEY_CLASSES_ROOT is the view of
// HKEY_LOCAL_MACHINE\Software\Classes; HKEY_CURRENT_USER is read only.
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));

// Access rights of an opened key.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;

// Opens an existing key below hKey (never creates one), following link
// keys; a null or empty subKey opens hKey again. On failure *result is 0.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);

// Closes an opened key; closing a predefined key does nothing.
LONG RegCloseKey(HKEY hKey);

// Sets a value (null or empty name: the key's default value), creating it
// when missing. String types are UTF-8 text, `size` bytes with the
// terminator. Needs KEY_SET_VALUE; HKEY_CURRENT_USER refuses every write.
LONG RegSetValueExA(HKEY hKey, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

// Deletes a value; ERROR_FILE_NOT_FOUND when there is none.
LONG RegDeleteValueA(HKEY hKey, LPCSTR name);

// Writes the changes made to the registry that holds hKey. While a
// RegistryReading is open, changes wait in its copy until this call, which
// writes them only over the very file that was read: ERROR_FILE_INVALID when
// the file changed since, ERROR_LOCK_VIOLATION when another program kept it
// locked, and the write's refusal otherwise (the file then left as it was).
// Without a reading, changes are written at once and this does nothing.
LONG RegFlushKey(HKEY hKey);

// Reads a value of hKey (null or empty name: its default value): its type,
// and its data when data is given, *size bytes of room; strings come as
// UTF-8 text with the terminator the value holds. ERROR_FILE_NOT_FOUND when
// there is none, ERROR_MORE_DATA with the size needed when it does not fit.
LONG RegQueryValueExA(HKEY hKey, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Reads the default value of subKey below hKey (of hKey itself when subKey
// is null or empty) as zero-terminated text. *size holds the buffer's size
// in bytes and receives the text's, terminator included; ERROR_MORE_DATA
// when it does not fit, ERROR_FILE_NOT_FOUND when there is no text value.
LONG RegQueryValueA(HKEY hKey, LPCSTR subKey, LPSTR value, LONG* size);

// One reading of the machine's registry, for a scan: while one lives, each
// registry file or hive is read once, at its first use, and every call reads
// and changes that one copy, which RegFlushKey writes back. Readings nest.
class RegistryReading {
public:
    RegistryReading();
    RegistryReading(const RegistryReading&) = delete;
    RegistryReading& operator=(const RegistryReading&) = delete;
    ~RegistryReading();
};

}  // namespace win
