// `orvane scan --file-list` against the same files given as one folder.
//
// Small files, a thousand to a folder, are made in a temporary folder and
// listed one a line in the order a walk finds them; the built program scans
// them as a folder and as the list, report-only and quiet, in turn, and the
// median of RUNS runs of each is set side by side. Small files keep the cost
// of each path in front: what a list costs beyond a folder walk shows most.
// The processor time of each is given too, as a loaded machine stretches
// the clock of a scan on one thread more than that of one on many.
//
// Usage: orvane-file-list-bench [--files N]   (default 1000000 files)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 3;
constexpr int FILES_PER_FOLDER = 1000;

// The files, one in every 10000 infected, and the list of their paths.
void MakeFiles(const fs::path& root, const fs::path& list, int files)
{
    std::ofstream listed(list, std::ios::binary);
    std::string clean(64, 'x');
    for (int i = 0; i < files; ++i) {
        fs::path folder = root / ("f" + std::to_string(i / FILES_PER_FOLDER));
        if (i % FILES_PER_FOLDER == 0)
            fs::create_directory(folder);
        fs::path file = folder / ("file" + std::to_string(i) + ".dat");
        std::ofstream(file, std::ios::binary) << (i % 10000 == 5000 ? InfectedBytes() : clean);
        listed << file.string() << '\n';
    }
}

// The seconds one report-only scan with these arguments takes, on the
// clock and of processor time; negative when it fails.
struct ScanTime {
    double seconds = -1;
    double cpuSeconds = -1;
};

ScanTime TimeScan(const std::vector<std::string>& arguments)
{
    std::vector<std::string> strings{ORVANE_PROGRAM, "scan", "--report-only", "--quiet"};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    ScanTime time;
    // Report-only: 1 for the infected files found, 0 for none.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return time;
    time.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    time.cpuSeconds =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return time;
}

double Median(const std::vector<ScanTime>& runs, double ScanTime::*figure)
{
    std::vector<double> values;
    for (const ScanTime& run : runs)
        values.push_back(run.*figure);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 1000000;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            files = std::max(1, std::atoi(argv[++i]));
    std::string pattern = (fs::temp_directory_path() / "orvane-file-list-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("orvane-file-list-bench: mkdtemp");
        return 1;
    }
    fs::path work = pattern;
    fs::path root = work / "files";
    fs::path list = work / "list.txt";
    fs::create_directory(root);
    MakeFiles(root, list, files);

    std::vector<ScanTime> folderRuns;
    std::vector<ScanTime> listRuns;
    for (int run = 0; run < RUNS; ++run) {
        folderRuns.push_back(TimeScan({root.string()}));
        listRuns.push_back(TimeScan({"--file-list", list.string()}));
        if (folderRuns.back().seconds < 0 || listRuns.back().seconds < 0)
            break;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    if (folderRuns.back().seconds < 0 || listRuns.back().seconds < 0) {
        std::fprintf(stderr, "orvane-file-list-bench: a scan failed\n");
        return 1;
    }
    double folder = Median(folderRuns, &ScanTime::seconds);
    double listed = Median(listRuns, &ScanTime::seconds);
    double folderCpu = Median(folderRuns, &ScanTime::cpuSeconds);
    double listedCpu = Median(listRuns, &ScanTime::cpuSeconds);
    std::printf(
        "%d files as one folder: %.3f s (%.0f files/s), %.3f s of processor time; as a file list: %.3f s "
        "(%.0f paths/s), %.3f s of processor time; list/folder rate: %.2f (goal 0.8), of processor time "
        "%.2f\n",
        files, folder, files / folder, folderCpu, listed, files / listed, listedCpu, folder / listed,
        folderCpu / listedCpu);
    return 0;
}
