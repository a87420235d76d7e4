#include "platform/machine/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

namespace win::machine {
namespace fs = std::filesystem;

namespace {

std::mutex g_rootMutex;
std::optional<fs::path> g_root;
std::shared_ptr<const OpenRoot> g_opened;
std::shared_ptr<const Installation> g_installation = std::make_shared<Installation>();
MachineKind g_kind = MachineKind::WinePrefix;

std::shared_ptr<const OpenRoot> Open(const fs::path& root, MachineKind kind)
{
    auto opened = std::make_shared<OpenRoot>();
    int noFollow = kind == MachineKind::OfflineWindows ? 0 : O_NOFOLLOW;
    opened->fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | noFollow | O_CLOEXEC);
    struct stat st {};
    if (opened->fd < 0 || ::fstat(opened->fd, &st) != 0) {
        opened->error = errno;
        if (opened->error == ENOTDIR && ::lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            opened->error = ELOOP;
        return opened;
    }
    opened->device = st.st_dev;
    opened->inode = st.st_ino;
    return opened;
}

// Chooses the root on first use; the caller holds g_rootMutex.
void ChooseOnce()
{
    if (g_root)
        return;
    g_root = ChooseRoot(&g_kind);
    g_opened = Open(*g_root, g_kind);
}

fs::path HomeDirectory()
{
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path("/");
}

fs::path DefaultMachinePath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path base = dataHome && *dataHome ? fs::path(dataHome) : HomeDirectory() / ".local" / "share";
    return base / "orvane" / "machine";
}

void LinkDrive(const fs::path& dosdevices, const char* name, const fs::path& target)
{
    std::error_code ec;
    fs::path link = dosdevices / name;
    if (!fs::is_symlink(fs::symlink_status(link, ec)))
        fs::create_directory_symlink(target, link, ec);
}

}  // namespace

void CreateDefaultMachine(const fs::path& root)
{
    std::error_code ec;
    fs::create_directories(root / "drive_c" / "windows", ec);
    fs::create_directories(root / "dosdevices", ec);
    LinkDrive(root / "dosdevices", "c:", "../drive_c");
    LinkDrive(root / "dosdevices", "z:", "/");
}

fs::path ChooseRoot(MachineKind* kind)
{
    if (kind)
        *kind = MachineKind::WinePrefix;
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return fs::path(prefix);
    fs::path wine = HomeDirectory() / ".wine";
    std::error_code ec;
    if (fs::is_regular_file(wine / "system.reg", ec))
        return wine;
    fs::path own = DefaultMachinePath();
    CreateDefaultMachine(own);
    if (kind)
        *kind = MachineKind::OwnDefault;
    return own;
}

OpenRoot::~OpenRoot()
{
    if (fd >= 0)
        ::close(fd);
}

fs::path Root()
{
    std::lock_guard lock(g_rootMutex);
    ChooseOnce();
    return *g_root;
}

void UseRoot(const fs::path& root, MachineKind kind)
{
    std::shared_ptr<const OpenRoot> opened = Open(root, kind);
    auto installation = std::make_shared<Installation>();
    if (kind == MachineKind::OfflineWindows && opened->fd >= 0)
        FindInstallation(opened->fd, *installation);
    std::lock_guard lock(g_rootMutex);
    g_root = root;
    g_kind = kind;
    g_opened = std::move(opened);
    g_installation = std::move(installation);
}

void UseFolder(int folder)
{
    auto opened = std::make_shared<OpenRoot>();
    opened->fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (opened->fd < 0 || ::fstat(opened->fd, &st) != 0) {
        opened->error = errno;
    } else {
        opened->device = st.st_dev;
        opened->inode = st.st_ino;
    }
    std::error_code ec;
    fs::path shown = fs::read_symlink("/proc/self/fd/" + std::to_string(folder), ec);
    std::lock_guard lock(g_rootMutex);
    g_root = shown;
    g_kind = MachineKind::Folder;
    g_opened = std::move(opened);
    g_installation = std::make_shared<Installation>();
}

std::shared_ptr<const OpenRoot> OpenedRoot()
{
    std::lock_guard lock(g_rootMutex);
    ChooseOnce();
    return g_opened;
}

MachineKind Kind()
{
    std::lock_guard lock(g_rootMutex);
    ChooseOnce();
    return g_kind;
}

bool IsOneDrive()
{
    MachineKind kind = Kind();
    return kind == MachineKind::Folder || kind == MachineKind::OfflineWindows;
}

std::shared_ptr<const Installation> OfflineInstallation()
{
    std::lock_guard lock(g_rootMutex);
    ChooseOnce();
    return g_installation;
}

bool IsStartedAgain()
{
    std::lock_guard lock(g_rootMutex);
    ChooseOnce();
    return g_kind == MachineKind::WinePrefix;
}

}  // namespace win::machine
