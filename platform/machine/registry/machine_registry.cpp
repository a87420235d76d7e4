/*
 * Reads values from a loaded snapshot of a hive and appends to REG_MULTI_SZ values through Modify.
 * Paths and names are converted from UTF-8 to UTF-16, and paths are resolved through link keys by
 * the registry file.
 */
#include "platform/machine/registry/machine_registry.h"

#include <ctime>

#include "platform/machine/registry/registry_store.h"
#include "platform/machine/registry/registry_text.h"

namespace win::registry {

using namespace detail;

namespace {

KeyPath PathOf(std::string_view keyPath)
{
    // Empty components are dropped, so "Software\\\\X" and "\\Software\\X" both give {Software,
    // X}.
    return SplitPath(Utf8ToUtf16(keyPath));
}

}  // namespace

std::optional<std::string> ReadText(Hive hive, std::string_view keyPath, std::string_view valueName)
{
    Snapshot snapshot = Load(hive);
    if (snapshot.status != ERROR_SUCCESS)
        return std::nullopt;
    // Resolved from the root with links followed; any missing component gives nullopt.
    auto key = snapshot.file->Resolve({}, PathOf(keyPath));
    if (!key)
        return std::nullopt;
    const Value* value = snapshot.file->Find(*key, Utf8ToUtf16(valueName));
    if (!value || (value->type != TYPE_SZ && value->type != TYPE_EXPAND_SZ))
        return std::nullopt;
    std::u16string units = ToUnits(value->data);
    // Text stops at the first NUL: data "ab\0" gives "ab"; without a NUL the whole data is used.
    return Utf16ToUtf8(units.substr(0, units.find(u'\0')));
}

bool KeyExists(Hive hive, std::string_view keyPath)
{
    Snapshot snapshot = Load(hive);
    // An empty path resolves to the root, so it exists whenever the hive loads.
    return snapshot.status == ERROR_SUCCESS && snapshot.file->Resolve({}, PathOf(keyPath)).has_value();
}

LONG AppendMultiString(std::string_view keyPath, std::string_view valueName, const std::vector<std::string>& items)
{
    KeyPath path = PathOf(keyPath);
    std::u16string name = Utf8ToUtf16(valueName);
    return Modify([&](RegistryFile& file) -> LONG {
        // Missing components come back as given; nullopt only when a link on the way has no target
        // in the hive or nests too deep.
        auto key = file.ResolveForCreate(path);
        if (!key)
            return ERROR_FILE_NOT_FOUND;
        // An empty result is the root itself, which takes no values here.
        if (key->empty())
            return ERROR_ACCESS_DENIED;
        std::u16string units;
        if (const Value* existing = file.Find(*key, name)) {
            if (existing->type != TYPE_MULTI_SZ)
                return ERROR_INVALID_PARAMETER;
            units = ToUnits(existing->data);
            // Worked: "a\0b\0\0" loses its last NUL to give "a\0b\0"; appending "c" then gives
            // "a\0b\0c\0\0".
            if (!units.empty() && units.back() == 0)
                units.pop_back();  // the list's terminator, put back below
            // Data not ending in NUL, such as "a", first gets "\0" so its last item is not joined
            // to the new first one.
            if (!units.empty() && units.back() != 0)
                units += u'\0';
        }
        for (const auto& item : items) {
            units += Utf8ToUtf16(item);
            units += u'\0';
        }
        units += u'\0';
        // The current time is passed to Set along with the new data.
        return file.Set(*key, name, {TYPE_MULTI_SZ, ToBytes(units)}, true, std::time(nullptr));
    });
}

}  // namespace win::registry
