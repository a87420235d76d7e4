// The machine that the program cleans, opened once: a directory in the
// layout of a Wine prefix (dosdevices/, drive_c/, system.reg, user.reg), an
// offline Windows volume, or a folder that stands as drive C: alone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/machine/offline_windows.h"

namespace win::machine {

// The machine folder, opened once, without following a symbolic link at its
// last name. Everything of the machine is reached through `fd` alone, so a
// folder put in its place later is never used.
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

// An opened machine, as a value that says what it has: its drives and their
// roots, its registry, whether a next start carries out what is deferred to
// it, and the name shown for it.
class Machine {
public:
    // Where HKEY_LOCAL_MACHINE is kept: Wine's registry files in the machine
    // folder, the hive files of an offline installation, or nowhere.
    enum class Registry { WINE_FILES, HIVE, NONE };

    // A Wine prefix, or our own default machine when `bStartedAgain` is false:
    // Wine starts a prefix again and then carries out what was deferred; our
    // default machine is never started.
    static std::shared_ptr<const Machine> OpenPrefix(const std::filesystem::path& root, bool bStartedAgain = true);
    // A Windows volume that is not running, as drive C:, with the registry in
    // the hive files of the installation found on it. It is opened as named,
    // links and all: it is what the user asked for; below it no link is followed.
    static std::shared_ptr<const Machine> OpenOffline(const std::filesystem::path& volume);
    // The folder open at `folder` (any descriptor of it, O_PATH too) as drive
    // C: alone, with no registry, never started.
    static std::shared_ptr<const Machine> OpenFolder(int folder);

    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The name shown for it: the prefix, the volume, the folder.
    const std::filesystem::path& Path() const { return m_path; }
    const OpenRoot& Folder() const { return m_folder; }
    Registry RegistryKept() const { return m_registry; }
    // The installation found on the volume; its family is NONE where the
    // registry is no hive, or where none was found.
    const Installation& Offline() const { return m_offline; }
    // False where nothing left pending for the next start would ever be carried out.
    bool IsStartedAgain() const { return m_bStartedAgain; }

    // True where each drive is a link dosdevices/<letter>: to its root; false
    // where the machine folder itself is drive C:, the only drive, named by
    // the user and fixed whatever storage holds it.
    bool HasDriveLinks() const { return m_bDriveLinks; }
    // The letters of the drives, bit 0 for A:.
    std::uint32_t DriveLetters() const;
    // The drive's root, opened with `flags`; -1 with errno set when it cannot be.
    // The drive link is the one link followed.
    int OpenDriveRoot(char drive, int flags) const;
    // The path through which the drive's root is named.
    std::filesystem::path DriveLink(char drive) const;

private:
    Machine() = default;

    std::filesystem::path m_path;
    OpenRoot m_folder;
    Registry m_registry = Registry::NONE;
    Installation m_offline;
    bool m_bStartedAgain = false;
    bool m_bDriveLinks = false;
};

// The machine root that the environment names: $WINEPREFIX, else ~/.wine
// when it holds a system.reg, else our own default machine, created when
// missing (never started again; `pbStartedAgain` says which).
std::filesystem::path ChooseRoot(bool* pbStartedAgain = nullptr);

// The machine every later platform call acts on, the one the environment
// names until another is chosen; never null.
std::shared_ptr<const Machine> InUse();
void Use(std::shared_ptr<const Machine> machine);

// Creates the default machine layout under root when it is missing:
// drive_c/windows, dosdevices/c: -> ../drive_c and z: -> /.
void CreateDefaultMachine(const std::filesystem::path& root);

}  // namespace win::machine
