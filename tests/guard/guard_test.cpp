// The guard over a file system of the test's own: what it refuses, what it
// removes, and that nothing under its paths makes it hold an open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "tests/guard/guard_process.h"
#include "tests/support/deadline.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

namespace {

// An ASSERT inside this helper returns only from the helper. The failure is recorded, but the
// caller goes on.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// 0 when the file opens for reading, else the errno of the refusal.
int OpenError(const fs::path& path, int flags = O_RDONLY)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    // errno is read straight after the failed open, before close could change it.
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// A copy of the worm, as the engine knows it.
std::string Infected()
{
    return InfectedBytes();
}

// Waits for work done on other threads; a guard that holds it past the
// limit is killed, which lets every held open through.
template <typename Result>
bool Completes(std::future<Result>& work, CGuardProcess& guard, const std::string& what)
{
    // Blocks for at most WAIT_LIMIT on the other thread's result.
    if (work.wait_for(WAIT_LIMIT) == std::future_status::ready)
        return true;
    ADD_FAILURE() << what << " did not complete within " << WAIT_LIMIT.count() << " s";
    // Killing the guard lets the blocked opens finish. Otherwise the std::async future's
    // destructor, which waits for its thread, would hang the test.
    guard.Kill(SIGKILL);
    return false;
}

// Totals from Burst; a nonzero nInfectedAllowed means an open of the infected file got through.
struct BurstResult {
    int nOpens = 0;
    int nInfectedAllowed = 0;  // must stay 0
};

// nThreads openers, each opening every file in turn and the infected file
// between them, nRounds times.
BurstResult Burst(const std::vector<fs::path>& files, const fs::path& infected, int nThreads, int nRounds)
{
    // Atomic, because every opener thread adds to the same counters.
    std::atomic<int> nOpens = 0;
    std::atomic<int> nInfectedAllowed = 0;
    std::vector<std::thread> openers;
    for (int t = 0; t < nThreads; ++t)
        openers.emplace_back([&] {
            for (int round = 0; round < nRounds; ++round)
                for (std::size_t i = 0; i < files.size(); ++i) {
                    OpenError(files[i]);
                    ++nOpens;
                    // Every eighth file (i = 0, 8, 16 and so on), the thread also opens the
                    // infected file. With 500 files that is 63 checks per round per thread, and
                    // any result other than EPERM counts as let through.
                    if (i % 8 == 0 && OpenError(infected) != EPERM)
                        ++nInfectedAllowed;
                }
        });
    for (std::thread& opener : openers)
        opener.join();
    return {nOpens.load(), nInfectedAllowed.load()};
}

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test is skipped, not failed, where there is no root or fanotify is refused.
        if (std::optional<std::string> why = WhyGuardCannotRun())
            GTEST_SKIP() << *why;
        m_pMount = std::make_unique<CPrivateMount>();
        // errno still holds the failure of mkdtemp or mount, because nothing runs after either of
        // them fails.
        if (!m_pMount->Mounted())
            GTEST_SKIP() << "cannot mount a tmpfs for the guard: " << std::strerror(errno);
    }

    std::unique_ptr<CGuardProcess> StartGuard(std::vector<std::string> options = {},
                                              std::optional<rlim_t> nOpenFiles = std::nullopt)
    {
        // The watched path goes last, after any options the caller passed.
        options.push_back(m_pMount->Watched().string());
        auto guard = std::make_unique<CGuardProcess>(options, m_pMount->LogFile(), nOpenFiles);
        // EXPECT rather than ASSERT, so a guard that never started watching is still returned,
        // with its log printed to show why.
        EXPECT_TRUE(guard->Watching()) << guard->Log();
        return guard;
    }

    // Clean files of the worm's extensions under the watched path.
    std::vector<fs::path> MakeCleanFiles(int nCount, const std::string& prefix = "file")
    {
        // Names cycle through the 12 extensions by i % 12; for example, file 13 becomes
        // "file13.jpeg".
        static const char* const EXTENSIONS[] = {".jpg", ".jpeg", ".js",  ".jse", ".css", ".wsh",
                                                 ".sct", ".hta",  ".vbs", ".vbe", ".mp3", ".mp2"};
        std::vector<fs::path> files;
        for (int i = 0; i < nCount; ++i) {
            files.push_back(m_pMount->Watched() / (prefix + std::to_string(i) + EXTENSIONS[i % 12]));
            WriteFile(files.back(), "clean content " + std::to_string(i) + "\n");
        }
        return files;
    }

    std::unique_ptr<CPrivateMount> m_pMount;
};

TEST_F(GuardTest, InfectedOpensAreRefusedCleanOnesAllowedAndOutsideIgnored)
{
    fs::path clean = m_pMount->Watched() / "letter.txt";
    fs::path infected = m_pMount->Watched() / "LOVE-LETTER-FOR-YOU.TXT.vbs";
    fs::path outside = m_pMount->Outside() / "kept.vbs";
    WriteFile(clean, "a clean letter\n");
    WriteFile(infected, Infected());
    WriteFile(outside, Infected());
    auto guard = StartGuard();

    for (int round = 0; round < 2; ++round) {  // examined, then known
        EXPECT_EQ(OpenError(infected), EPERM) << "round " << round;
        EXPECT_EQ(OpenError(clean), 0) << "round " << round;
        EXPECT_EQ(OpenError(outside), 0) << "round " << round;
    }
    std::ifstream text(clean);
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "a clean letter");
    // The copy outside the watched folder must survive, because only Watched() is handed to the
    // guard.
    EXPECT_TRUE(fs::exists(outside));
    // 0 is the exit status after SIGTERM, meaning the guard shut down in an orderly way.
    EXPECT_EQ(guard->Stop(), 0);
    // The outside folder must not appear in the log at all.
    EXPECT_EQ(guard->Log().find("outside"), std::string::npos) << guard->Log();
    EXPECT_NE(guard->Log().find("denied: open " + infected.string() + " (VBS.LoveLetter.A)"), std::string::npos)
        << guard->Log();
}

TEST_F(GuardTest, TheWormsSpreadIsUndoneAsItWrites)
{
    constexpr int FILES = 2000;
    std::vector<fs::path> files = MakeCleanFiles(FILES);
    auto guard = StartGuard();

    // The worm overwrites each file with itself, as fast as it can; a reader
    // opens each one after it was written.
    auto spread = std::async(std::launch::async, [&] {
        int nRefused = 0;
        auto start = std::chrono::steady_clock::now();
        for (const fs::path& file : files) {
            // If this open fails, the file is skipped and not counted. The FILES check below
            // therefore also needs every overwrite to succeed.
            int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                continue;
            std::string worm = Infected();
            (void)!::write(fd, worm.data(), worm.size());
            ::close(fd);
            int nError = OpenError(file);
            // ENOENT counts as refused too, because the guard may already have removed the file
            // before it is read back.
            nRefused += nError == EPERM || nError == ENOENT;
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("spread: %d files overwritten in %lld ms, reads after writing refused %d of %d\n", FILES,
                    static_cast<long long>(ms.count()), nRefused, FILES);
        return nRefused;
    });
    // ASSERT ends the test here if the spread hung and the guard had to be killed.
    ASSERT_TRUE(Completes(spread, *guard, "the spread"));
    EXPECT_EQ(spread.get(), FILES);
    // Gives the guard one second after the last write to remove what is left.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    int nLeft = 0;
    for (const fs::path& file : files)
        nLeft += fs::exists(fs::symlink_status(file));
    std::printf("spread: infected files left one second after: %d\n", nLeft);
    EXPECT_EQ(nLeft, 0);
    EXPECT_EQ(guard->Stop(), 0);
    std::string log = guard->Log();
    // Prints the log from its last "counts:" onward.
    std::printf("%s\n", log.substr(log.rfind("counts:")).c_str());
}

TEST_F(GuardTest, NothingUnderThePathHoldsTheGuard)
{
    fs::path watched = m_pMount->Watched();
    fs::path locked = watched / "locked.vbs";
    WriteFile(locked, "held by another\n");
    // The test itself holds the exclusive flock, so the guard's own open of this file meets a lock
    // it cannot wait out.
    int lockHolder = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
    // With O_NONBLOCK, a read-only open of a FIFO with no writer returns at once, so a hang there
    // could come only from the guard.
    ASSERT_EQ(::mkfifo((watched / "fifo.js").c_str(), 0644), 0);
    // Character device 1:3, the one behind /dev/null.
    ASSERT_EQ(::mknod((watched / "null.mp3").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    {
        int fd = ::open((watched / "sparse.jpg").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        // 10 << 30 bytes is 10 GiB of holes, with no data blocks written.
        ASSERT_EQ(::ftruncate(fd, off_t(10) << 30), 0);
        ::close(fd);
    }
    auto guard = StartGuard();

    struct Case {
        const char* name;
        fs::path path;
        int flags;
    } cases[] = {
        {"a FIFO with no writer", watched / "fifo.js", O_RDONLY | O_NONBLOCK},
        {"a file held by flock", locked, O_RDONLY},
        {"a device node", watched / "null.mp3", O_RDONLY},
        {"a 10 GiB sparse file", watched / "sparse.jpg", O_RDONLY},
    };
    for (const Case& c : cases) {
        // Each open runs on its own thread, so Completes can detect a hang and kill the guard.
        auto open = std::async(std::launch::async, [&] { return OpenError(c.path, c.flags); });
        ASSERT_TRUE(Completes(open, *guard, c.name));
        EXPECT_EQ(open.get(), 0) << c.name;
    }
    ::close(lockHolder);
    EXPECT_EQ(guard->Stop(), 0) << guard->Log();
}

TEST_F(GuardTest, AKilledGuardLetsEveryWaitingOpenThrough)
{
    std::vector<fs::path> files = MakeCleanFiles(400);
    fs::path infected = m_pMount->Watched() / "known.vbs";
    WriteFile(infected, Infected());
    auto guard = StartGuard();
    auto burst = std::async(std::launch::async, [&] { return Burst(files, infected, 4, 4); });
    // 50 ms lets opens be in flight, some waiting on the guard, when it is killed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    guard->Kill(SIGKILL);
    ASSERT_TRUE(Completes(burst, *guard, "the opens after SIGKILL"));
    // 4 threads times 4 rounds times 400 files gives 6400 clean opens. The infected count is not
    // checked, because opens pass once the guard is dead.
    EXPECT_EQ(burst.get().nOpens, 4 * 4 * 400);
}

TEST_F(GuardTest, AFullQueueAnswersEveryEventAndKnownInfectedStayRefused)
{
    std::vector<fs::path> files = MakeCleanFiles(500);
    fs::path infected = m_pMount->Watched() / "known.vbs";
    WriteFile(infected, Infected());
    // A queue of 1 with a 20 ms deadline forces the guard to answer events it cannot queue.
    auto guard = StartGuard({"--queue", "1", "--deadline-ms", "20"});
    // This first open makes the infected file known before the burst starts.
    ASSERT_EQ(OpenError(infected), EPERM);

    auto burst = std::async(std::launch::async, [&] { return Burst(files, infected, 6, 2); });
    ASSERT_TRUE(Completes(burst, *guard, "the burst over a queue of one"));
    BurstResult result = burst.get();
    // 6 threads times 2 rounds times 500 files gives 6000.
    EXPECT_EQ(result.nOpens, 6 * 2 * 500);
    EXPECT_EQ(result.nInfectedAllowed, 0);
    EXPECT_EQ(guard->Stop(), 0) << guard->Log();
}

TEST_F(GuardTest, FewOpenFilesStillAnswerEveryEvent)
{
    std::vector<fs::path> files = MakeCleanFiles(500);
    fs::path infected = m_pMount->Watched() / "known.vbs";
    WriteFile(infected, Infected());
    // 64 open files is far below what 8 concurrent openers can keep pending.
    auto guard = StartGuard({}, rlim_t(64));

    auto burst = std::async(std::launch::async, [&] { return Burst(files, infected, 8, 2); });
    ASSERT_TRUE(Completes(burst, *guard, "the burst under 64 open files"));
    BurstResult result = burst.get();
    // 8 threads times 2 rounds times 500 files gives 8000.
    EXPECT_EQ(result.nOpens, 8 * 2 * 500);
    EXPECT_EQ(result.nInfectedAllowed, 0);
    EXPECT_EQ(guard->Stop(), 0) << guard->Log();
}

}  // namespace
