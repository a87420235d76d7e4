// The whole-machine scan against a plain walk of the same tree.
//
// A tree of files sized as on a real disk is made in a temporary machine
// root. The scan is the real worker, started by pressing Scan on the main
// dialog, which runs headless and is never shown; the baseline walks the
// same tree and reads the same first 32768 bytes of every file with the same
// calls, examining nothing. Both run in one process, on a warm cache. The
// scan core also runs alone, with an observer that keeps nothing, reading
// ahead and one file at a time.
//
// The scan is then set against the bare io_uring walk of
// orvane-read-ahead-bench over the same tree, warm and, with --cold, on a
// cold cache (the tree's pages, and as root every clean page of the system,
// dropped before each run): once with the reader the scan chose and once
// with the thread pool, each figure the median of RUNS runs.
//
// With --display and a display to show it on, the same scan also runs with
// the dialog on the screen, after the headless one (run in a child process,
// as a process has one display backend), and the two are set side by side.
//
// Usage: orvane-scan-bench [--files N] [--display] [--cold]   (default 100000 files)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/bench_tree.h"
#include "bench/cold_cache.h"
#include "bench/raw_walk.h"
#include "bench/uring_reads.h"
#include "framework/framework.h"
#include "platform/crt/examined_stream.h"
#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"
#include "platform/display/display.h"
#include "platform/user32/resources.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/temp_machine.h"
#include "ui/program_resources.h"
#include "ui/scanner_dlg.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 5;

// The baseline: the same sweep and the same reads, no examination.
int Walk(const std::string& folder, std::vector<char>& head, intptr_t hParent)
{
    int files = 0;
    win::_finddata_t findData;
    intptr_t hFind = hParent == -1 ? win::_findfirst((folder + "\\*.*").c_str(), &findData)
                                   : win::crt::FindFirstInSubdirectory(hParent, &findData);
    if (hFind == -1)
        return 0;
    for (int result = 0; result == 0; result = win::_findnext(hFind, &findData)) {
        std::string path = folder + "\\" + findData.name;
        if (findData.attrib & win::_A_SUBDIR) {
            if (std::strcmp(findData.name, ".") != 0 && std::strcmp(findData.name, "..") != 0)
                files += Walk(path, head, hFind);
            continue;
        }
        FILE* file = win::crt::OpenFoundForExamination(hFind);
        if (file == nullptr)
            continue;
        std::memset(head.data(), 0, head.size());
        std::fseek(file, 0, SEEK_SET);
        std::fread(head.data(), 1, head.size(), file);
        win::fclose(file);
        files++;
    }
    win::_findclose(hFind);
    return files;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Presses Scan on a headless main dialog, waits for the final box and
// dismisses it; gives the time from the press to the box.
// The scan core alone, with an observer that keeps nothing: what the scan
// costs without the dialog.
double TimeCoreScan(BOOL bOneAtATime)
{
    CreateSignatureEngine();
    CScanObserver observer;
    CScan scan(observer);
    scan.m_nPlatform = CScan::PlatformKind();
    scan.m_bOneAtATime = bOneAtATime;
    Clock::time_point start = Clock::now();
    scan.Run();
    double seconds = Seconds(Clock::now() - start);
    ReleaseSignatureEngine();
    return seconds;
}

double TimeScan(ReadAheadKind readAhead = ChosenReadAhead())
{
    CScannerDlg dlg;
    dlg.m_scan.m_readAhead = readAhead;
    double seconds = 0;
    std::thread driver([&] {
        while (dlg.m_hWnd == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        win::HWND hwnd = dlg.m_hWnd;
        Clock::time_point start = Clock::now();
        win::SendCall(hwnd, [hwnd] { return win::SendMessageA(hwnd, win::WM_COMMAND, win::IDOK, 0); });
        for (bool done = false; !done;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            done = win::SendCall(hwnd, [hwnd] {
                       win::HWND box = win::GetActiveWindow();
                       if (box == nullptr || box == hwnd || win::GetWindow(box, win::GW_OWNER) != hwnd)
                           return LRESULT(0);
                       win::SendMessageA(box, win::WM_COMMAND, win::IDOK, 0);
                       return LRESULT(1);
                   }) != 0;
            if (done)
                seconds = Seconds(Clock::now() - start);
        }
        win::PostCall(hwnd, [&dlg] { dlg.EndDialog(win::IDCANCEL); });
    });
    dlg.DoModal();
    driver.join();
    return seconds;
}

// Times the headless scan in a child process, which chooses its backend
// before anything else; a negative answer when it failed.
double TimeHeadlessScanInChild()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        win::display::UseHeadless();
        double seconds = TimeScan();
        ssize_t written = write(fds[1], &seconds, sizeof seconds);
        _exit(written == sizeof seconds ? 0 : 1);
    }
    close(fds[1]);
    double seconds = -1;
    if (child < 0 || read(fds[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    close(fds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return seconds;
}

bool HasDisplay()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0' && !win::display::IsHeadless();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The scan with the reader given against the bare io_uring walk, on the
// same tree, each the median of RUNS runs; prints them side by side.
void TimeAgainstUring(const fs::path& driveC, int files, int scanned, bool cold, ReadAheadKind readAhead)
{
    std::vector<double> scanRates;
    std::vector<double> uringRates;
    for (int run = 0; run < RUNS; run++) {
        RestoreInfected(driveC, files);
        if (cold)
            EmptyPageCache(driveC);
        scanRates.push_back(scanned / TimeScan(readAhead));
        if (cold)
            EmptyPageCache(driveC);
        Clock::time_point start = Clock::now();
        std::optional<HeadDigest> digest = ReadWithUring(driveC);
        if (!digest)
            return;
        uringRates.push_back(digest->files / Seconds(Clock::now() - start));
    }
    double scanRate = Median(scanRates);
    double uringRate = Median(uringRates);
    std::printf("%s scan%s: %.0f files/s, io_uring walk %.0f files/s, ratio %.3f\n", cold ? "cold" : "warm",
                readAhead == ChosenReadAhead() ? "" : " with the thread pool", scanRate, uringRate,
                scanRate / uringRate);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 100000;
    bool onScreen = false;
    bool cold = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            files = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--display") == 0)
            onScreen = true;
        else if (std::strcmp(argv[i], "--cold") == 0)
            cold = true;
    }

    // Drive C: only, fixed, on the NT family.
    TempMachine machine{"winxp"};
    const fs::path& root = machine.Root();
    win::RegisterModuleResources(AfxGetResourceHandle(), ProgramResources());

    std::printf("making %d files in %s\n", files, root.c_str());
    MakeTree(root / "drive_c", files);

    std::vector<char> head(HEAD_SIZE);
    int walked = Walk("C:", head, -1);  // warms the cache
    std::printf("files on C: %d\n", walked);

    double scanSeconds = 0;
    if (onScreen) {
        double headlessSeconds = TimeHeadlessScanInChild();
        RestoreInfected(root / "drive_c", files);
        if (!HasDisplay()) {
            std::fprintf(stderr, "--display needs a display (DISPLAY); none could be opened\n");
            return 1;
        }
        scanSeconds = TimeScan();
        std::printf("headless scan: %.3f s, on-screen scan: %.3f s, on-screen/headless %.3f\n", headlessSeconds,
                    scanSeconds, scanSeconds / headlessSeconds);
    } else {
        win::display::UseHeadless();
        scanSeconds = TimeScan();
    }
    // The scan deleted the infected files; the baselines walk what is left.
    Clock::time_point start = Clock::now();
    int platformFiles = Walk("C:", head, -1);
    double platformSeconds = Seconds(Clock::now() - start);
    start = Clock::now();
    int rawFiles = RawWalk(root / "drive_c");
    double rawSeconds = Seconds(Clock::now() - start);

    double scanRate = walked / scanSeconds;
    double platformRate = platformFiles / platformSeconds;
    double rawRate = rawFiles / rawSeconds;
    std::printf("platform walk: %.0f files/s, ratio to it %.3f\n", platformRate, scanRate / platformRate);
    std::printf("scan: %.0f files/s, raw walk %.0f files/s, ratio %.3f\n", scanRate, rawRate, scanRate / rawRate);
    RestoreInfected(root / "drive_c", files);
    double oneRate = walked / TimeCoreScan(TRUE);
    RestoreInfected(root / "drive_c", files);
    double aheadRate = walked / TimeCoreScan(FALSE);
    std::printf("core alone: reading ahead %.0f files/s, one at a time %.0f files/s, ratio to the raw walk %.3f\n",
                aheadRate, oneRate, aheadRate / rawRate);
    std::printf("%s\n", ReadAheadDescription().c_str());
    for (bool coldCache : {false, true}) {
        if (coldCache && !cold)
            break;
        TimeAgainstUring(root / "drive_c", files, walked, coldCache, ChosenReadAhead());
        if (ChosenReadAhead() != ReadAheadKind::ThreadPool)
            TimeAgainstUring(root / "drive_c", files, walked, coldCache, ReadAheadKind::ThreadPool);
    }
    return 0;
}
