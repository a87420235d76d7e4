/*
 * Implements advapi32's registry calls over the machine's registry files, or over an offline
 * installation's files while offline::InUse() holds. A handle is a number mapped to an OpenKey
 * (hive, resolved path, rights) in a process-wide table; the three predefined keys have fixed
 * records and no entry. Reads load a fresh snapshot and resolve the handle's path in it through
 * Find. Writes go through ChangeValue, which checks the handle and then runs the change inside
 * Modify. Every call is wrapped in RegistryCall, so exceptions come back as statuses.
 */
#include "platform/advapi32/winreg.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/advapi32/offline_registry.h"
#include "platform/machine/registry/registry_store.h"
#include "platform/machine/registry/registry_text.h"

namespace win {

namespace {

using namespace registry::detail;
using registry::Hive;

// What a handle stands for: a key of one hive, and the rights it was opened with.
struct OpenKey {
    Hive hive;
    KeyPath path;  // as the file spells it, links followed (HKEY_CLASSES_ROOT excepted)
    // Checked for KEY_SET_VALUE by writes and for KEY_QUERY_VALUE by reads; RegOpenKeyExA does not
    // compare it with the base key's rights.
    REGSAM access;
};

std::mutex g_keysMutex;
std::unordered_map<std::uintptr_t, OpenKey> g_keys;
std::uintptr_t g_lastHandle = 0x1000;  // handles are never reused, so a closed one stays invalid

std::optional<OpenKey> Lookup(HKEY key)
{
    // Predefined keys need no table entry and carry every right; the result is a copy, so no lock
    // is held once it returns.
    if (key == HKEY_LOCAL_MACHINE)
        return OpenKey{Hive::LocalMachine, {}, KEY_ALL_ACCESS};
    if (key == HKEY_CURRENT_USER)
        return OpenKey{Hive::CurrentUser, {}, KEY_ALL_ACCESS};
    if (key == HKEY_CLASSES_ROOT)
        return OpenKey{Hive::LocalMachine, {u"Software", u"Classes"}, KEY_ALL_ACCESS};
    std::lock_guard lock(g_keysMutex);
    auto it = g_keys.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == g_keys.end())
        return std::nullopt;
    return it->second;
}

KeyPath PathOf(LPCSTR text)
{
    // A null subKey is the empty path, naming the base key itself.
    return SplitPath(Utf8ToUtf16(text ? text : ""));
}

// A key's path below its hive's root, names joined by '\'.
std::string Joined(const KeyPath& path)
{
    // {Software, Foo} gives Software\Foo; the empty path gives an empty string.
    std::string text;
    for (const std::u16string& name : path)
        text += (text.empty() ? "" : "\\") + Utf16ToUtf8(name);
    return text;
}

// The key of an offline installation that `subKey` names below `base`:
// HKEY_LOCAL_MACHINE's keys alone are there.
LONG FindOffline(const OpenKey& base, LPCSTR subKey, KeyPath& key)
{
    // HKEY_CURRENT_USER and anything below Software\Classes, HKEY_CLASSES_ROOT included, are
    // reported missing; names are compared exactly as spelled.
    if (base.hive != Hive::LocalMachine ||
        (!base.path.empty() && base.path.front() == u"Software" && base.path.size() > 1 && base.path[1] == u"Classes"))
        return ERROR_FILE_NOT_FOUND;
    key = base.path;
    for (std::u16string& name : PathOf(subKey))
        key.push_back(std::move(name));
    // The path is joined as given, with no links followed, unlike Find.
    return offline::KeyExists(Joined(key));
}

// Finds the key that `subKey` names below `base` in the hive as it is now.
LONG Find(const OpenKey& base, LPCSTR subKey, Snapshot& snapshot, KeyPath& key)
{
    // The hive is loaded again on each call, so a key opened earlier is resolved in the file as it
    // is now; the snapshot is handed back so pointers into it stay valid.
    snapshot = Load(base.hive);
    if (snapshot.status != ERROR_SUCCESS)
        return snapshot.status;
    auto from = snapshot.file->Resolve({}, base.path);
    auto found = from ? snapshot.file->Resolve(*from, PathOf(subKey)) : std::nullopt;
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    key = std::move(*found);
    return ERROR_SUCCESS;
}

// Runs a change of one value of the key behind `handle`, with the checks
// that every write shares: in an offline installation's files, or in the
// machine's registry file.
template <typename OfflineChange, typename Change>
LONG ChangeValue(HKEY handle, OfflineChange offlineChange, Change change)
{
    auto key = Lookup(handle);
    if (!key)
        return ERROR_INVALID_HANDLE;
    // Writes reach only HKEY_LOCAL_MACHINE; the checks come in the order handle, rights, hive.
    if (!(key->access & KEY_SET_VALUE) || key->hive != Hive::LocalMachine)
        return ERROR_ACCESS_DENIED;
    if (offline::InUse())
        return key->path.empty() ? ERROR_ACCESS_DENIED : offlineChange(Joined(key->path));
    // key is captured by reference; Modify runs the change on a copy of the file it loaded under
    // its lock.
    return Modify([&](RegistryFile& file) -> LONG {
        auto path = file.Resolve({}, key->path);
        if (!path)
            return ERROR_FILE_NOT_FOUND;
        if (path->empty())
            return ERROR_ACCESS_DENIED;  // values of the hive's root are not ours to change
        return change(file, *path);
    });
}

// The status of body; running out of memory, or any other failure that
// throws, is a status too: no exception leaves a registry call.
template <typename Body>
LONG RegistryCall(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::length_error&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::exception&) {
        return ERROR_BADDB;
    }
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR subKey, DWORD /*options*/, REGSAM access, HKEY* result)
{
    return RegistryCall([&]() -> LONG {
        // Once result is known to be valid it is cleared, so every later failure leaves a null
        // handle.
        if (!result)
            return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        auto base = Lookup(hKey);
        if (!base)
            return ERROR_INVALID_HANDLE;
        Snapshot snapshot;
        KeyPath path;
        // Offline, only the key's existence is checked; otherwise the key is resolved, links
        // followed, in the current file.
        LONG found = offline::InUse() ? FindOffline(*base, subKey, path) : Find(*base, subKey, snapshot, path);
        if (found != ERROR_SUCCESS)
            return found;
        std::lock_guard lock(g_keysMutex);
        // Handles go up by 4 from 0x1000: the first is 0x1004, the next 0x1008.
        g_lastHandle += 4;
        g_keys.emplace(g_lastHandle, OpenKey{base->hive, std::move(path), access});
        *result = reinterpret_cast<HKEY>(g_lastHandle);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY hKey)
{
    return RegistryCall([&]() -> LONG {
        // Closing a predefined key succeeds; an unknown or already closed handle gives
        // ERROR_INVALID_HANDLE.
        if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT)
            return ERROR_SUCCESS;
        std::lock_guard lock(g_keysMutex);
        return g_keys.erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size)
{
    return RegistryCall([&]() -> LONG {
        // Size 0 stores an empty value whatever data is; a null data needs size 0.
        if (!data && size)
            return ERROR_INVALID_PARAMETER;
        Value value{type, {}};
        if (size) {
            // String data are converted from UTF-8 to UTF-16 whole, so a terminator counted in
            // size is stored as a zero unit.
            if (IsStringType(type))
                value.data = ToBytes(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
            else
                value.data.assign(data, data + size);
        }
        std::u16string valueName = Utf8ToUtf16(name ? name : "");
        auto offlineSet = [&](const std::string& key) -> LONG {
            // Offline only REG_SZ is written, cut at the first zero: abc with its terminator, size
            // 4, gives abc.
            if (type != REG_SZ)
                return ERROR_NOT_SUPPORTED;
            std::string_view text(reinterpret_cast<const char*>(data), size);
            return offline::SetString(key, name ? name : "", text.substr(0, text.find('\0')));
        };
        return ChangeValue(hKey, offlineSet, [&](RegistryFile& file, const KeyPath& key) {
            return file.Set(key, valueName, value, false, std::time(nullptr));
        });
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR name)
{
    return RegistryCall([&]() -> LONG {
        std::u16string valueName = Utf8ToUtf16(name ? name : "");
        auto offlineDelete = [&](const std::string& key) { return offline::DeleteValue(key, name ? name : ""); };
        return ChangeValue(hKey, offlineDelete,
                           [&](RegistryFile& file, const KeyPath& key) { return file.Delete(key, valueName); });
    });
}

LONG RegFlushKey(HKEY hKey)
{
    return RegistryCall([&]() -> LONG {
        auto key = Lookup(hKey);
        if (!key)
            return ERROR_INVALID_HANDLE;
        if (key->hive != Hive::LocalMachine)
            return ERROR_SUCCESS;  // HKEY_CURRENT_USER is never written
        return offline::InUse() ? offline::Flush() : Flush();
    });
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    return RegistryCall([&]() -> LONG {
        auto base = Lookup(hKey);
        if (!base)
            return ERROR_INVALID_HANDLE;
        if (!(base->access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        // reserved must be null and a buffer needs a size; with a null size only the type is
        // returned.
        if (reserved || (data && !size))
            return ERROR_INVALID_PARAMETER;
        std::vector<BYTE> bytes;
        // Offline values are always reported as REG_SZ text with a zero byte appended.
        DWORD foundType = REG_SZ;
        if (offline::InUse()) {
            bool exists = false;
            std::string text;
            if (LONG status = offline::QueryValue(Joined(base->path), name ? name : "", exists, text);
                status != ERROR_SUCCESS)
                return status;
            if (!exists)
                return ERROR_FILE_NOT_FOUND;
            bytes.assign(text.begin(), text.end());
            bytes.push_back(0);
        } else {
            Snapshot snapshot;
            KeyPath path;
            if (LONG status = Find(*base, nullptr, snapshot, path); status != ERROR_SUCCESS)
                return status;
            const Value* found = snapshot.file->Find(path, Utf8ToUtf16(name ? name : ""));
            if (!found)
                return ERROR_FILE_NOT_FOUND;
            bytes = found->data;
            foundType = found->type;
            // String data go from UTF-16 to UTF-8, and a stored terminator becomes one zero byte:
            // the units a, b, 0 (6 bytes) come out as 3 bytes.
            if (IsStringType(found->type)) {
                std::string text = Utf16ToUtf8(ToUnits(found->data));
                bytes.assign(text.begin(), text.end());
            }
        }
        if (type)
            *type = foundType;
        if (!size)
            return ERROR_SUCCESS;
        DWORD needed = static_cast<DWORD>(bytes.size());
        // Without a buffer only the size is reported; a buffer too small gets the size needed and
        // no data.
        if (data && *size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (data)
            std::memcpy(data, bytes.data(), bytes.size());
        *size = needed;
        return ERROR_SUCCESS;
    });
}

RegistryReading::RegistryReading()
{
    // The local store's reading begins first and ends last, nested around the offline one.
    BeginReading();
    offline::BeginReading();
}

RegistryReading::~RegistryReading()
{
    offline::EndReading();
    EndReading();
}

LONG RegQueryValueA(HKEY hKey, LPCSTR subKey, LPSTR value, LONG* size)
{
    return RegistryCall([&]() -> LONG {
        auto base = Lookup(hKey);
        if (!base)
            return ERROR_INVALID_HANDLE;
        // Rights are checked only when hKey itself is read; a subKey is found without opening it.
        if ((!subKey || !*subKey) && !(base->access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        if (value && !size)
            return ERROR_INVALID_PARAMETER;
        if (offline::InUse())
            return ERROR_FILE_NOT_FOUND;  // an installation that is not running opens no links
        Snapshot snapshot;
        KeyPath path;
        if (LONG status = Find(*base, subKey, snapshot, path); status != ERROR_SUCCESS)
            return status;
        // The default value has the empty name; only REG_SZ and REG_EXPAND_SZ count.
        const Value* found = snapshot.file->Find(path, u"");
        if (!found || (found->type != REG_SZ && found->type != REG_EXPAND_SZ))
            return ERROR_FILE_NOT_FOUND;
        std::u16string units = ToUnits(found->data);
        // The text ends at the first zero unit: a stored ab plus terminator gives ab, and needed
        // is 3 with its own terminator.
        std::string text = Utf16ToUtf8(units.substr(0, units.find(u'\0')));
        LONG needed = static_cast<LONG>(text.size() + 1);
        // A null size returns success without copying anything, even when a buffer is given.
        if (!size)
            return ERROR_SUCCESS;
        if (value && *size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (value)
            std::memcpy(value, text.c_str(), static_cast<std::size_t>(needed));
        *size = needed;
        return ERROR_SUCCESS;
    });
}

}  // namespace win
