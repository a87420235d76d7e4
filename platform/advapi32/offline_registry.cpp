/*
 * Routes the registry calls to the offline installation of the machine in use. A Windows 95 family
 * installation is read through its registry file, and an NT family one through its SOFTWARE hive,
 * where only keys under Software can be reached. DeleteValue and SetString write only to the NT
 * hive; for any other family they read the value and succeed only when nothing would change.
 */
#include "platform/advapi32/offline_registry.h"

#include <memory>
#include <optional>

#include "platform/machine/hive/ascii_case.h"
#include "platform/machine/hive/nt_hive.h"
#include "platform/machine/hive/win95_registry.h"
#include "platform/machine/machine.h"

namespace win::offline {

namespace {

using machine::Installation;

// The NT family's SOFTWARE hive holds HKEY_LOCAL_MACHINE\Software alone:
// the path below its root, or nullopt for a key elsewhere.
std::optional<std::string_view> InSoftwareHive(std::string_view keyPath)
{
    constexpr std::string_view SOFTWARE = "Software";
    // substr clips to the key's length, so a key shorter than "Software" compares unequal. For
    // example, "software\Microsoft" gives "Microsoft", "Software" alone gives the empty root path,
    // and "SoftwareX" gives nullopt.
    if (!hive::detail::EqualIgnoringAsciiCase(keyPath.substr(0, SOFTWARE.size()), SOFTWARE))
        return std::nullopt;
    if (keyPath.size() == SOFTWARE.size())
        return std::string_view();
    if (keyPath[SOFTWARE.size()] != '\\')
        return std::nullopt;
    return keyPath.substr(SOFTWARE.size() + 1);
}

}  // namespace

bool InUse()
{
    return machine::InUse()->RegistryKept() == machine::Machine::Registry::HIVE;
}

LONG QueryValue(std::string_view keyPath, std::string_view valueName, bool& exists, std::string& text)
{
    // The shared_ptr keeps the machine alive while found is in use.
    std::shared_ptr<const machine::Machine> inUse = machine::InUse();
    const Installation* found = &inUse->Offline();
    exists = false;
    if (found->family == Installation::WIN95) {
        LONG status = hive::Win95ValueExists(found->registryFolderFd, found->registryFile, keyPath, valueName, exists);
        // The text is fetched only for a value that exists; the status returned is that of the
        // existence check alone.
        if (status == ERROR_SUCCESS && exists)
            hive::Win95GetString(found->registryFolderFd, found->registryFile, keyPath, valueName, text);
        return status;
    }
    std::optional<std::string_view> path = InSoftwareHive(keyPath);
    // A family that is neither Win95 nor NT, or an NT key outside Software, reads as not found.
    if (found->family != Installation::NT || !path)
        return ERROR_FILE_NOT_FOUND;
    LONG status = hive::HiveValueExists(found->registryFolderFd, found->registryFile, *path, valueName, exists);
    if (status == ERROR_SUCCESS && exists)
        hive::HiveGetString(found->registryFolderFd, found->registryFile, *path, valueName, text);
    return status;
}

LONG KeyExists(std::string_view keyPath)
{
    bool exists = false;
    std::string text;
    // Only the status of querying the empty value name is returned; whether that value exists is
    // dropped.
    return QueryValue(keyPath, "", exists, text);
}

LONG DeleteValue(std::string_view keyPath, std::string_view valueName)
{
    std::shared_ptr<const machine::Machine> inUse = machine::InUse();
    const Installation* found = &inUse->Offline();
    if (found->family == Installation::NT) {
        std::optional<std::string_view> path = InSoftwareHive(keyPath);
        return path ? hive::HiveDeleteValue(found->registryFolderFd, found->registryFile, *path, valueName)
                    : ERROR_FILE_NOT_FOUND;
    }
    bool exists = false;
    std::string text;
    // Outside the NT family, a missing value already matches the delete and reads as not found,
    // while an existing one would need SYSTEM.DAT to be written.
    LONG status = QueryValue(keyPath, valueName, exists, text);
    if (status != ERROR_SUCCESS)
        return status;
    return exists ? ERROR_NOT_SUPPORTED : ERROR_FILE_NOT_FOUND;
}

LONG SetString(std::string_view keyPath, std::string_view valueName, std::string_view text)
{
    std::shared_ptr<const machine::Machine> inUse = machine::InUse();
    const Installation* found = &inUse->Offline();
    if (found->family == Installation::NT) {
        std::optional<std::string_view> path = InSoftwareHive(keyPath);
        return path ? hive::HiveSetString(found->registryFolderFd, found->registryFile, *path, valueName, text)
                    : ERROR_FILE_NOT_FOUND;
    }
    bool exists = false;
    std::string current;
    LONG status = QueryValue(keyPath, valueName, exists, current);
    if (status != ERROR_SUCCESS)
        return status;
    // Succeeds only when the value already holds exactly this text, compared byte for byte; for
    // example, current "a" and text "A" give ERROR_NOT_SUPPORTED.
    return exists && current == text ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
}

LONG Flush()
{
    return hive::HiveFlush();
}

void BeginReading()
{
    hive::HiveBeginReading();
}

void EndReading()
{
    hive::HiveEndReading();
}

}  // namespace win::offline
