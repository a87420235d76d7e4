// The machine that the program cleans: a directory in the layout of a Wine
// prefix (dosdevices/, drive_c/, system.reg, user.reg).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>

#include "platform/machine/offline_windows.h"

namespace win::machine {

// A Wine prefix is started again by Wine, which then carries out the file
// operations left pending for the next start; our own default machine never
// is. A folder of files is no machine at all: it is drive C: alone, with no
// registry, and is never started. An offline Windows installation is its
// volume as drive C:, with the registry in its hive files; it is not
// running, so nothing is left for its next start.
enum class MachineKind { WinePrefix, OwnDefault, Folder, OfflineWindows };

// The machine root, chosen on first use: $WINEPREFIX, else ~/.wine when it
// holds a system.reg, else our own default machine, created when missing.
std::filesystem::path Root();

// The root that Root() chooses when first used, from the environment now;
// creates our default machine when that is the choice, and tells its kind.
std::filesystem::path ChooseRoot(MachineKind* kind = nullptr);

// Points every later platform call at another machine root. An offline
// installation is opened as named, links and all: it is what the user asked
// for; below it no link is followed.
void UseRoot(const std::filesystem::path& root, MachineKind kind = MachineKind::WinePrefix);

// Points every later platform call at the folder open at `folder` (any
// descriptor of it, O_PATH too), as a Folder: drive C: alone.
void UseFolder(int folder);

// The kind of the machine in use.
MachineKind Kind();

// True for the kinds whose folder is drive C: itself.
bool IsOneDrive();

// The installation found on an OfflineWindows volume when it was opened;
// its family is NONE for any other machine, or when none was found.
std::shared_ptr<const Installation> OfflineInstallation();

// The machine folder, opened once when the root is chosen, without following
// a symbolic link at its last name. Everything of the machine is reached
// through `fd` alone, so a folder put in its place later is never used.
struct OpenRoot {
    OpenRoot() = default;
    OpenRoot(const OpenRoot&) = delete;
    OpenRoot& operator=(const OpenRoot&) = delete;
    ~OpenRoot();

    int fd = -1;  // -1 when the folder could not be opened, with `error` saying why (ELOOP: a link)
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// The open machine folder of the root in use; never null.
std::shared_ptr<const OpenRoot> OpenedRoot();

// False on a machine that is never started again, where nothing left pending
// for the next start would ever be carried out.
bool IsStartedAgain();

// Creates the default machine layout under root when it is missing:
// drive_c/windows, dosdevices/c: -> ../drive_c and z: -> /.
void CreateDefaultMachine(const std::filesystem::path& root);

}  // namespace win::machine
