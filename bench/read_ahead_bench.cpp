// How a sweep keeps the disk's queue full: the heads of a generated tree read
// one file at a time (the raw walk), by a pool of reader threads fed by a
// walk on one thread, and through io_uring fed by the same walk. The pool and
// io_uring let the walk run WINDOW files ahead and consume the heads in walk
// order; both must read the same bytes in the same order, or the run fails.
//
// Each is timed on a cold cache (the tree's pages, and as root every clean
// page, dropped before each run) and then on a warm one, as a ratio to the
// raw walk measured the same way in the same run. With --tree-pages-only the
// cold runs drop the tree's own pages alone, never the system's: the smoke
// run shares the machine with other tests.
//
// Usage: orvane-read-ahead-bench [--files N] [--tree-pages-only]   (default 200000 files)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_tree.h"
#include "bench/cold_cache.h"
#include "bench/head_window.h"
#include "bench/pool_reads.h"
#include "bench/raw_walk.h"
#include "bench/uring_reads.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int COLD_READERS = 32;
constexpr int FEW_READERS = 2;

// A folder of its own under /var/tmp, which lives on the disk; removed with the object.
class TempTree {
public:
    TempTree()
    {
        std::string pattern = "/var/tmp/orvane-read-ahead-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder in /var/tmp");
        m_path = pattern;
    }

    ~TempTree()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }

    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

struct Variant {
    std::string name;
    // What was read; nothing when the variant could not run.
    std::function<std::optional<HeadDigest>(const fs::path&)> read;
};

std::optional<HeadDigest> OneAtATime(const fs::path& root)
{
    HeadDigest digest;
    digest.files = RawWalk(root);
    return digest;
}

std::optional<HeadDigest> WithThreads(const fs::path& root, int threads)
{
    return ReadWithThreads(root, threads);
}

struct Timing {
    double filesPerSecond = 0;
    std::optional<HeadDigest> digest;
};

bool g_bTreePagesOnly = false;

Timing Time(const Variant& variant, const fs::path& root, bool cold)
{
    if (cold && g_bTreePagesOnly)
        EmptyTreePages(root);
    else if (cold)
        EmptyPageCache(root);
    Clock::time_point start = Clock::now();
    Timing timing;
    timing.digest = variant.read(root);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (timing.digest)
        timing.filesPerSecond = timing.digest->files / seconds;
    return timing;
}

// Times each variant in turn and prints it against the first; false when one
// failed or read other heads than the others.
bool TimeAll(const std::vector<Variant>& variants, const fs::path& root, bool cold, int files)
{
    const char* cache = cold ? "cold" : "warm";
    std::optional<HeadDigest> readAhead;
    double oneAtATime = 0;
    bool sound = true;
    for (const Variant& variant : variants) {
        Timing timing = Time(variant, root, cold);
        if (!timing.digest || timing.digest->files != files) {
            std::fprintf(stderr, "%s %s: read %d of %d files\n", variant.name.c_str(), cache,
                         timing.digest ? timing.digest->files : 0, files);
            sound = false;
            continue;
        }
        if (oneAtATime == 0)
            oneAtATime = timing.filesPerSecond;
        else if (!readAhead)
            readAhead = timing.digest;
        else if (*readAhead != *timing.digest) {
            std::fprintf(stderr, "%s %s: read other heads, or in another order, than %s\n", variant.name.c_str(), cache,
                         variants[1].name.c_str());
            sound = false;
        }
        std::printf("%s %s: %.0f files/s, ratio to one at a time %.3f\n", variant.name.c_str(), cache,
                    timing.filesPerSecond, timing.filesPerSecond / oneAtATime);
        std::fflush(stdout);
    }
    return sound;
}

std::string Readers(int threads)
{
    return std::to_string(threads) + " reader threads";
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 200000;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            files = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--tree-pages-only") == 0)
            g_bTreePagesOnly = true;
    }

    TempTree tree;
    std::printf("making %d files in %s\n", files, tree.Path().c_str());
    std::fflush(stdout);
    MakeTree(tree.Path(), files);

    const Variant oneAtATime{"one at a time", OneAtATime};
    const Variant uring{"io_uring", ReadWithUring};
    auto readers = [](int threads) {
        return Variant{Readers(threads), [threads](const fs::path& root) { return WithThreads(root, threads); }};
    };

    bool coldSound = TimeAll({oneAtATime, readers(COLD_READERS), uring}, tree.Path(), true, files);
    RawWalk(tree.Path());  // warms the cache
    bool warmSound =
        TimeAll({oneAtATime, readers(COLD_READERS), readers(FEW_READERS), uring}, tree.Path(), false, files);
    return coldSound && warmSound ? 0 : 1;
}
