// The peak memory of reading and of repairing a large system.reg, and of
// repairing a large hive of an offline installation, as a ratio to the
// file's size.
//
// A system.reg of many keys, laid out as Wine writes it, is made in a
// temporary machine; the hive is made with hivex from the empty one kept
// with the tests. Each measure runs in a child process of its own, which
// reads its peak resident size (VmHWM) before and after the work; the
// difference is set against the file's size. The run fails when a ratio
// goes over 2.
//
// Usage: orvane-registry-memory-bench [--megabytes N]   (default 20)
#include <fcntl.h>
#include <hivex.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/machine/hive/nt_hive.h"
#include "platform/machine/registry/registry_store.h"
#include "tests/support/temp_machine.h"

namespace fs = std::filesystem;
using namespace win;
using namespace win::registry::detail;

namespace {

constexpr double LIMIT = 2.0;

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS").
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field) && line[std::strlen(field)] == ':')
            return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// One key as Wine writes it: header, time, and a few values of each kind.
void WriteKey(std::ofstream& out, int index)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "\n[Software\\\\Classes\\\\CLSID\\\\{%08X-1A2B-4C3D-8E9F-%012X}\\\\InprocServer32] 1700000000\n"
                  "#time=1da1b2c3d4e5f60\n"
                  "@=\"C:\\\\windows\\\\system32\\\\component%d.dll\"\n"
                  "\"ThreadingModel\"=\"Both\"\n"
                  "\"Flags\"=dword:%08x\n",
                  index, index * 7, index, index);
    out << buffer;
    if (index % 4 == 0) {
        out << "\"Data\"=hex:";
        for (int i = 0; i < 60; ++i) {
            std::snprintf(buffer, sizeof buffer, "%02x%s", (index + i) & 0xFF, i + 1 < 60 ? "," : "\n");
            out << buffer;
            if (i % 24 == 23)
                out << "\\\n  ";
        }
    }
}

std::uintmax_t WriteSystemReg(const fs::path& path, std::uintmax_t size)
{
    {
        std::ofstream out(path, std::ios::binary);
        out << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n";
        out << "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da1b2c3d4e5f60\n"
               "\"MSKernel32\"=\"C:\\\\WINDOWS\\\\SYSTEM\\\\MSKernel32.vbs\"\n";
        for (int index = 0; static_cast<std::uintmax_t>(out.tellp()) < size; ++index)
            WriteKey(out, index);
    }
    return fs::file_size(path);
}

// UTF-16LE with its terminator, as REG_SZ holds text.
std::string Utf16(std::string_view ascii)
{
    std::string bytes;
    for (char c : ascii)
        bytes += {c, '\0'};
    return bytes + std::string(2, '\0');
}

// A SOFTWARE hive of about `size` bytes: the worm's start-up value and the
// start page among many keys of two values each.
std::uintmax_t WriteHive(const fs::path& path, std::uintmax_t size)
{
    hive_h* hive = hivex_open(FixturePath("empty.hive").c_str(), HIVEX_OPEN_WRITE);
    if (!hive)
        return 0;
    auto child = [&](hive_node_h parent, const char* name) {
        hive_node_h node = hivex_node_get_child(hive, parent, name);
        return node ? node : hivex_node_add_child(hive, parent, name);
    };
    auto setString = [&](hive_node_h node, const char* name, const std::string& text) {
        std::string data = Utf16(text);
        hive_set_value value{const_cast<char*>(name), hive_t_REG_SZ, data.size(), data.data()};
        hivex_node_set_value(hive, node, &value, 0);
    };
    hive_node_h microsoft = child(hivex_root(hive), "Microsoft");
    hive_node_h run = child(child(child(microsoft, "Windows"), "CurrentVersion"), "Run");
    setString(run, "MSKernel32", "C:\\WINDOWS\\SYSTEM32\\MSKernel32.vbs");
    setString(child(child(microsoft, "Internet Explorer"), "Main"), "Start Page", "http://www.example.com/");
    hive_node_h clsid = child(child(hivex_root(hive), "Classes"), "CLSID");
    // About 1600 bytes a key; a few hundred keys a parent keep hivex quick.
    for (std::uintmax_t index = 0; index * 1600 < size; ++index) {
        char name[64];
        std::snprintf(name, sizeof name, "{%05ju}", index / 256);
        hive_node_h group = child(clsid, name);
        std::snprintf(name, sizeof name, "{%08jX-1A2B-4C3D-8E9F-000000000000}", index);
        hive_node_h key = hivex_node_add_child(hive, group, name);
        setString(key, "", "C:\\Windows\\System32\\component" + std::to_string(index) + ".dll");
    }
    int committed = hivex_commit(hive, path.c_str(), 0);
    hivex_close(hive);
    return committed == 0 ? fs::file_size(path) : 0;
}

// Runs `work` in a child process; the growth of its peak resident size in KiB.
template <class Work>
long PeakGrowthKiB(Work work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        long before = StatusKiB("VmHWM");
        bool ok = work();
        long growth = ok ? StatusKiB("VmHWM") - before : -1;
        (void)!::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth))
        growth = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return growth;
}

bool Report(const char* what, long growthKiB, std::uintmax_t fileSize)
{
    if (growthKiB < 0) {
        std::printf("%-8s failed\n", what);
        return false;
    }
    double ratio = static_cast<double>(growthKiB) * 1024 / static_cast<double>(fileSize);
    std::printf("%-8s peak grew by %8ld KiB = %.2f x the file (limit %.1f)\n", what, growthKiB, ratio, LIMIT);
    return ratio <= LIMIT;
}

}  // namespace

int main(int argc, char** argv)
{
    std::uintmax_t megabytes = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::strtoull(argv[i + 1], nullptr, 10);

    TempMachine machine;
    std::uintmax_t size = WriteSystemReg(machine.SystemRegPath(), megabytes << 20);
    std::printf("system.reg: %ju bytes\n", size);

    long read = PeakGrowthKiB([] {
        Snapshot snapshot = Load(win::registry::Hive::LocalMachine);
        return snapshot.status == ERROR_SUCCESS;
    });
    long repair = PeakGrowthKiB([] {
        LONG status = Modify([](RegistryFile& file) {
            KeyPath run = SplitPath(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
            if (LONG deleted = file.Delete(run, u"MSKernel32"); deleted != ERROR_SUCCESS)
                return deleted;
            Value value{TYPE_SZ, ToBytes(std::u16string(u"C:\\windows\\explorer.exe") + u'\0')};
            KeyPath winlogon = SplitPath(u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
            return file.Set(winlogon, u"Shell", value, true, std::time(nullptr));
        });
        return status == ERROR_SUCCESS;
    });
    // Made in a child process: what hivex takes and gives back while making
    // it would change how this process's allocator serves the repair (glibc
    // then serves blocks of the hive's size from its heap, where growing one
    // means copying it).
    fs::path hive = machine.Root() / "SOFTWARE";
    bool made = PeakGrowthKiB([&] { return WriteHive(hive, megabytes << 20) > 0; }) >= 0;
    std::uintmax_t hiveSize = made ? fs::file_size(hive) : 0;
    std::printf("hive: %ju bytes\n", hiveSize);
    long hiveRepair = PeakGrowthKiB([&] {
        int folder = ::open(machine.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        win::hive::HiveBeginReading();
        LONG deleted =
            win::hive::HiveDeleteValue(folder, "SOFTWARE", "Microsoft\\Windows\\CurrentVersion\\Run", "MSKernel32");
        LONG set = win::hive::HiveSetString(folder, "SOFTWARE", "Microsoft\\Internet Explorer\\Main", "Start Page",
                                            "about:blank");
        LONG flushed = win::hive::HiveFlush();
        win::hive::HiveEndReading();
        return deleted == ERROR_SUCCESS && set == ERROR_SUCCESS && flushed == ERROR_SUCCESS;
    });
    bool within = Report("read", read, size);
    within = Report("repair", repair, size) && within;
    within = hiveSize > 0 && Report("hive", hiveRepair, hiveSize) && within;
    return within ? 0 : 1;
}
