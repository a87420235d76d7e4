/*
 * Answers the drive queries, each inside CallBoundary with a fallback result. GetLogicalDrives
 * returns the in-use machine's drive-letter mask. GetDriveTypeA checks the root's form and opens
 * the root through the machine. It then decides the type in order: without drive links the drive
 * is fixed, then a registry override is tried, and finally the storage kind of the opened root is
 * used.
 */
#include <fcntl.h>

#include <cctype>
#include <memory>
#include <string>

#include "platform/base/call_boundary.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/mounts.h"
#include "platform/kernel32/name_order.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/unique_fd.h"
#include "platform/machine/machine.h"
#include "platform/machine/registry/machine_registry.h"

namespace win {

namespace {

constexpr const char* DRIVE_OVERRIDES_KEY = "Software\\Wine\\Drives";

// The drive letter of "C:" or "C:\"; 0 for anything else.
char DriveLetterOfRoot(std::string_view root)
{
    // Accepts exactly "X:" or "X:" plus one slash of either kind: "c:\" gives 'C', while "c:\dir"
    // and "1:" give 0.
    bool shape = (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) && root[1] == ':';
    if (!shape || !std::isalpha(static_cast<unsigned char>(root[0])))
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
}

std::optional<UINT> OverriddenType(char letter)
{
    // Override values are named by the lower-case letter and a colon, e.g. "c:" for drive C.
    std::string valueName = {static_cast<char>(std::tolower(static_cast<unsigned char>(letter))), ':'};
    std::optional<std::string> type = registry::ReadText(registry::Hive::LocalMachine, DRIVE_OVERRIDES_KEY, valueName);
    if (!type)
        return std::nullopt;
    struct Named {
        const char* name;
        UINT type;
    };
    // Names match ignoring case, so "CDROM" counts; an unknown name falls through to the storage
    // check.
    for (Named named : {Named{"hd", DRIVE_FIXED}, Named{"floppy", DRIVE_REMOVABLE}, Named{"cdrom", DRIVE_CDROM},
                        Named{"network", DRIVE_REMOTE}, Named{"ramdisk", DRIVE_RAMDISK}})
        if (paths::NamesEqualIgnoringCase(*type, named.name))
            return named.type;
    return std::nullopt;
}

UINT TypeOfStorage(paths::StorageKind kind)
{
    switch (kind) {
    case paths::StorageKind::Fixed:
        return DRIVE_FIXED;
    case paths::StorageKind::Removable:
        return DRIVE_REMOVABLE;
    case paths::StorageKind::CdRom:
        return DRIVE_CDROM;
    case paths::StorageKind::Remote:
        return DRIVE_REMOTE;
    case paths::StorageKind::RamDisk:
        return DRIVE_RAMDISK;
    // Storage kinds not named above map to DRIVE_UNKNOWN.
    default:
        return DRIVE_UNKNOWN;
    }
}

}  // namespace

DWORD GetLogicalDrives()
{
    return CallBoundary(DWORD{0}, [&]() -> DWORD { return DWORD{machine::InUse()->DriveLetters()}; });
}

UINT GetDriveTypeA(LPCSTR rootPathName)
{
    return CallBoundary(UINT{DRIVE_UNKNOWN}, [&]() -> UINT {
        // A null or malformed root gives DRIVE_NO_ROOT_DIR, as does a letter the machine cannot
        // open.
        char letter = rootPathName ? DriveLetterOfRoot(rootPathName) : 0;
        if (!letter)
            return DRIVE_NO_ROOT_DIR;
        std::shared_ptr<const machine::Machine> inUse = machine::InUse();
        // O_PATH only resolves the root; no read access to it is needed to classify it.
        paths::UniqueFd root(inUse->OpenDriveRoot(letter, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.Valid())
            return DRIVE_NO_ROOT_DIR;
        if (!inUse->HasDriveLinks())
            return DRIVE_FIXED;  // named by the user, whatever storage holds it
        // An override set for the letter wins over the kind of storage actually found.
        if (std::optional<UINT> overridden = OverriddenType(letter))
            return *overridden;
        return TypeOfStorage(paths::StorageKindOf(root.Get()));
    });
}

}  // namespace win
