#include "platform/machine/machine.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

namespace win::machine {
namespace fs = std::filesystem;

namespace {

std::mutex g_rootMutex;
std::optional<fs::path> g_root;
MachineKind g_kind = MachineKind::WinePrefix;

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

fs::path Root()
{
    std::lock_guard lock(g_rootMutex);
    if (!g_root)
        g_root = ChooseRoot(&g_kind);
    return *g_root;
}

void UseRoot(const fs::path& root, MachineKind kind)
{
    std::lock_guard lock(g_rootMutex);
    g_root = root;
    g_kind = kind;
}

bool IsStartedAgain()
{
    Root();
    std::lock_guard lock(g_rootMutex);
    return g_kind == MachineKind::WinePrefix;
}

}  // namespace win::machine
