// Opening and reading every file of a tree with and without the guard
// watching it, on a tmpfs of the benchmark's own (the guard marks the whole
// file system it watches): the time of each pass as a ratio to the pass
// without the guard, the open latency a reader sees (median, p99, max) for
// a file the guard examines first and for one it has seen before, and the
// guard's answers per second. Needs root; says so and skips without it.
// Usage: orvane-guard-bench [--files N]
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FOLDER_FILES = 1000;

struct Pass {
    double seconds = 0;
    std::vector<double> openMicroseconds;
};

std::vector<fs::path> MakeTree(const fs::path& root, int nFiles)
{
    std::vector<fs::path> files;
    std::string content(4096, 'a');
    for (int i = 0; i < nFiles; ++i) {
        fs::path folder = root / ("d" + std::to_string(i / FOLDER_FILES));
        if (i % FOLDER_FILES == 0)
            fs::create_directory(folder);
        files.push_back(folder / ("f" + std::to_string(i) + ".jpg"));
        std::ofstream(files.back()) << content;
    }
    return files;
}

Pass OpenAndRead(const std::vector<fs::path>& files)
{
    Pass pass;
    pass.openMicroseconds.reserve(files.size());
    std::vector<char> buffer(65536);
    auto start = Clock::now();
    for (const fs::path& file : files) {
        auto before = Clock::now();
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        pass.openMicroseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
        if (fd < 0)
            continue;
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
    pass.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return pass;
}

std::string Latency(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))]; };
    char text[128];
    std::snprintf(text, sizeof text, "median %.1f us, p99 %.1f us, max %.1f us", at(0.5), at(0.99), values.back());
    return text;
}

// Starts the guard over root with its standard error in log; its pid once
// it watches, or -1.
pid_t StartGuard(const fs::path& root, const fs::path& log)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::execl(ORVANE_GUARD_PROGRAM, ORVANE_GUARD_PROGRAM, root.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        if (text.str().find("watching") != std::string::npos)
            return pid;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    int nFiles = 200000;
    if (argc == 3 && std::strcmp(argv[1], "--files") == 0)
        nFiles = std::max(1, std::atoi(argv[2]));
    if (::geteuid() != 0) {
        std::printf("guard benchmark skipped: fanotify and the private tmpfs need root\n");
        return 0;
    }
    std::string base = (fs::temp_directory_path() / "orvane-guard-bench.XXXXXX").string();
    if (::mkdtemp(base.data()) == nullptr)
        return 1;
    fs::path mount = fs::path(base) / "mnt";
    fs::create_directory(mount);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=2g,nr_inodes=0") != 0) {
        std::printf("guard benchmark skipped: cannot mount a tmpfs: %s\n", std::strerror(errno));
        fs::remove_all(base);
        return 0;
    }
    std::vector<fs::path> files = MakeTree(mount, nFiles);
    OpenAndRead(files);
    Pass bare = OpenAndRead(files);
    int nResult = 1;
    pid_t guard = StartGuard(mount, fs::path(base) / "guard.log");
    if (guard > 0) {
        Pass first = OpenAndRead(files);
        Pass seen = OpenAndRead(files);
        std::printf("open+read of %d files: without the guard %.3f s\n", nFiles, bare.seconds);
        std::printf("  guard, first examination: %.3f s, ratio %.2f\n", first.seconds, first.seconds / bare.seconds);
        std::printf("  guard, seen before:       %.3f s, ratio %.2f\n", seen.seconds, seen.seconds / bare.seconds);
        std::printf("open latency without the guard: %s\n", Latency(bare.openMicroseconds).c_str());
        std::printf("open latency, first examination: %s\n", Latency(first.openMicroseconds).c_str());
        std::printf("open latency, seen before: %s\n", Latency(seen.openMicroseconds).c_str());
        std::printf("guard answers per second, one reader: %.0f\n", nFiles / first.seconds);
        ::kill(guard, SIGTERM);
        int nStatus = 0;
        ::waitpid(guard, &nStatus, 0);
        nResult = WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? 0 : 1;
    } else {
        std::printf("the guard did not start\n");
    }
    ::umount2(mount.c_str(), MNT_DETACH);
    fs::remove_all(base);
    return nResult;
}
