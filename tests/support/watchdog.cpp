// Ends a test executable whose test runs past its time (ORVANE_TEST_TIMEOUT
// seconds, set by ctest), naming the test, just before ctest would kill it
// without a word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Lives as long as the process: the watching thread never ends.
struct Watch {
    std::chrono::milliseconds limit{};
    std::mutex lock;
    std::condition_variable changed;
    std::string test;  // empty between tests
    Clock::time_point end;
};

void WatchTests(Watch& watch)
{
    std::unique_lock held(watch.lock);
    for (;;) {
        if (watch.test.empty()) {
            watch.changed.wait(held);
        } else if (Clock::now() < watch.end) {
            watch.changed.wait_until(held, watch.end);
        } else {
            std::fprintf(stderr, "%s still runs after %lld ms, nine tenths of its ctest timeout: ended here\n",
                         watch.test.c_str(), static_cast<long long>(watch.limit.count()));
            std::fflush(stderr);
            _exit(1);
        }
    }
}

class Watchdog : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(Watch& watch) : m_watch(watch) {}

private:
    void OnTestStart(const testing::TestInfo& test) override
    {
        std::lock_guard held(m_watch.lock);
        m_watch.test = std::string(test.test_suite_name()) + "." + test.name();
        m_watch.end = Clock::now() + m_watch.limit;
        m_watch.changed.notify_all();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard held(m_watch.lock);
        m_watch.test.clear();
        m_watch.changed.notify_all();
    }

    Watch& m_watch;
};

// Nine tenths of ctest's timeout, so that this message comes first.
const bool WATCHED = [] {
    const char* seconds = std::getenv("ORVANE_TEST_TIMEOUT");
    if (seconds == nullptr || std::atoi(seconds) <= 0)
        return false;
    static Watch& watch = *new Watch;
    watch.limit = std::chrono::milliseconds(std::atoi(seconds) * 900);
    std::thread([] { WatchTests(watch); }).detach();
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(watch));
    return true;
}();

}  // namespace
