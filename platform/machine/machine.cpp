/*
 * Opens a machine of one of three kinds into a Machine value and keeps one machine for the whole
 * process. OpenPrefix, OpenOffline and OpenFolder each open the machine folder once through
 * OpenFolderInto, which records the descriptor, or the errno of the failure, plus device and
 * inode. Later drive calls reach everything through that descriptor. InUse chooses a machine from
 * the environment through ChooseRoot on its first call, which may create the default layout, and
 * keeps it under a mutex until Use replaces it.
 */
#include "platform/machine/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace win::machine {
namespace fs = std::filesystem;

namespace {

// Guards g_machine. InUse and Use both lock it, so concurrent first calls to InUse choose and open
// the machine only once.
std::mutex g_machineMutex;
std::shared_ptr<const Machine> g_machine;

// Opens the folder as `root` with `flags`, noting its identity or why it could not be.
void OpenFolderInto(OpenRoot& root, int dirFd, const char* path, int flags)
{
    // With O_NOFOLLOW and O_DIRECTORY together, a link at the last name can fail with ENOTDIR
    // rather than ELOOP; the check below tells the two apart.
    root.fd = ::openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    struct stat st {};
    if (root.fd < 0 || ::fstat(root.fd, &st) != 0) {
        // The failing call's errno is kept; device and inode stay 0.
        root.error = errno;
        // Only when links are refused and the name itself is a link is ENOTDIR rewritten to ELOOP.
        // A plain file keeps ENOTDIR.
        if (root.error == ENOTDIR && (flags & O_NOFOLLOW) != 0 &&
            ::fstatat(dirFd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            root.error = ELOOP;
        return;
    }
    root.device = st.st_dev;
    root.inode = st.st_ino;
}

fs::path HomeDirectory()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to "/", so ChooseRoot then looks at "/.wine".
    return home && *home ? fs::path(home) : fs::path("/");
}

fs::path DefaultMachinePath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Uses XDG_DATA_HOME only when it is set and not empty; otherwise $HOME/.local/share.
    fs::path base = dataHome && *dataHome ? fs::path(dataHome) : HomeDirectory() / ".local" / "share";
    return base / "orvane" / "machine";
}

void LinkDrive(const fs::path& dosdevices, const char* name, const fs::path& target)
{
    std::error_code ec;
    fs::path link = dosdevices / name;
    // An existing link is left as it is, wherever it points. Errors go into ec and are ignored, so
    // a name already taken by a file stays unlinked without notice.
    if (!fs::is_symlink(fs::symlink_status(link, ec)))
        fs::create_directory_symlink(target, link, ec);
}

// The name of a drive's link in dosdevices/: "c:".
std::string LinkName(char drive)
{
    // Lowercases the letter: 'C' and 'c' both give "c:".
    return {static_cast<char>(std::tolower(static_cast<unsigned char>(drive))), ':'};
}

bool IsDriveC(char drive)
{
    return std::toupper(static_cast<unsigned char>(drive)) == 'C';
}

// The machine the environment names.
std::shared_ptr<const Machine> Chosen()
{
    bool bStartedAgain = true;
    fs::path root = ChooseRoot(&bStartedAgain);
    // Every environment choice, including the freshly created default machine, is opened as a
    // prefix with drive links.
    return Machine::OpenPrefix(root, bStartedAgain);
}

}  // namespace

OpenRoot::~OpenRoot()
{
    // OpenRoot owns the descriptor; copying is deleted so it is closed exactly once.
    if (fd >= 0)
        ::close(fd);
}

std::shared_ptr<const Machine> Machine::OpenPrefix(const fs::path& root, bool bStartedAgain)
{
    std::shared_ptr<Machine> machine(new Machine());
    machine->m_path = root;
    // O_NOFOLLOW: a prefix path ending in a link leaves fd at -1 with ELOOP. The Machine is still
    // returned, and drive calls then report that errno.
    OpenFolderInto(machine->m_folder, AT_FDCWD, root.c_str(), O_NOFOLLOW);
    machine->m_registry = Registry::WINE_FILES;
    machine->m_bStartedAgain = bStartedAgain;
    machine->m_bDriveLinks = true;
    return machine;
}

std::shared_ptr<const Machine> Machine::OpenOffline(const fs::path& volume)
{
    std::shared_ptr<Machine> machine(new Machine());
    machine->m_path = volume;
    // No O_NOFOLLOW here, so links in the volume path are followed as named.
    OpenFolderInto(machine->m_folder, AT_FDCWD, volume.c_str(), 0);
    machine->m_registry = Registry::HIVE;
    // The search runs only on an opened folder; otherwise m_offline keeps family NONE.
    if (machine->m_folder.fd >= 0)
        FindInstallation(machine->m_folder.fd, machine->m_offline);
    return machine;
}

std::shared_ptr<const Machine> Machine::OpenFolder(int folder)
{
    std::shared_ptr<Machine> machine(new Machine());
    std::error_code ec;
    // The shown name is whatever /proc reports for the descriptor; if that read fails, m_path
    // stays empty.
    machine->m_path = fs::read_symlink("/proc/self/fd/" + std::to_string(folder), ec);
    // Reopening "." through the given descriptor gives the machine its own descriptor. This works
    // for an O_PATH descriptor as the base, and the caller keeps ownership of its own.
    OpenFolderInto(machine->m_folder, folder, ".", 0);
    return machine;
}

std::uint32_t Machine::DriveLetters() const
{
    if (m_folder.fd < 0)
        return 0;
    // Without links only C: exists: bit 2, the value 0x4.
    if (!m_bDriveLinks)
        return std::uint32_t{1} << ('c' - 'a');
    int fd = ::openat(m_folder.fd, "dosdevices", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    // fdopendir takes ownership of fd only on success, so it is closed by hand here and by
    // closedir otherwise.
    if (!dir) {
        ::close(fd);
        return 0;
    }
    std::uint32_t letters = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Only two-character names of a letter and a colon count, of any entry type. "c:" sets bit
        // 2, "Z:" sets bit 25, and "com1" is ignored.
        if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && name[2] == '\0')
            letters |= std::uint32_t{1} << (std::tolower(static_cast<unsigned char>(name[0])) - 'a');
    }
    ::closedir(dir);
    return letters;
}

int Machine::OpenDriveRoot(char drive, int flags) const
{
    if (m_folder.fd < 0) {
        errno = m_folder.error;
        return -1;
    }
    if (!m_bDriveLinks) {
        if (IsDriveC(drive))
            return ::openat(m_folder.fd, ".", flags & ~O_NOFOLLOW);
        errno = ENOENT;
        return -1;
    }
    int dosdevices = ::openat(m_folder.fd, "dosdevices", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dosdevices < 0)
        return -1;
    // The caller's flags decide how the drive link is opened; without O_NOFOLLOW it is followed to
    // its root.
    int root = ::openat(dosdevices, LinkName(drive).c_str(), flags);
    // Saved because close may overwrite errno before it reaches the caller.
    int error = errno;
    ::close(dosdevices);
    errno = error;
    return root;
}

fs::path Machine::DriveLink(char drive) const
{
    // For example <prefix>/dosdevices/c:; without links, every letter names the folder itself.
    return m_bDriveLinks ? m_path / "dosdevices" / LinkName(drive) : m_path;
}

void CreateDefaultMachine(const fs::path& root)
{
    std::error_code ec;
    fs::create_directories(root / "drive_c" / "windows", ec);
    fs::create_directories(root / "dosdevices", ec);
    // The relative target resolves from dosdevices/ to the sibling drive_c.
    LinkDrive(root / "dosdevices", "c:", "../drive_c");
    LinkDrive(root / "dosdevices", "z:", "/");
}

fs::path ChooseRoot(bool* pbStartedAgain)
{
    if (pbStartedAgain)
        *pbStartedAgain = true;
    // WINEPREFIX is taken as given, without checking that it exists.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return fs::path(prefix);
    fs::path wine = HomeDirectory() / ".wine";
    std::error_code ec;
    // ~/.wine counts only when system.reg is a regular file there.
    if (fs::is_regular_file(wine / "system.reg", ec))
        return wine;
    fs::path own = DefaultMachinePath();
    CreateDefaultMachine(own);
    // Only this branch, the created default machine, reports false.
    if (pbStartedAgain)
        *pbStartedAgain = false;
    return own;
}

std::shared_ptr<const Machine> InUse()
{
    std::lock_guard lock(g_machineMutex);
    if (!g_machine)
        g_machine = Chosen();
    return g_machine;
}

void Use(std::shared_ptr<const Machine> machine)
{
    std::lock_guard lock(g_machineMutex);
    // Passing null makes the next InUse choose from the environment again.
    g_machine = std::move(machine);
}

}  // namespace win::machine
