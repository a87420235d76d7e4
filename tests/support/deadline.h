// Deadlines for the waits of tests: a wait that runs out fails the test,
// saying what it waited for, instead of hanging until ctest gives up.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// Far beyond any wait that ends, even under a sanitizer on a loaded machine,
// and below every test's ctest timeout.
inline constexpr std::chrono::seconds WAIT_LIMIT{20};

class Deadline {
public:
    explicit Deadline(std::string what) : m_what(std::move(what)) {}

    // True once the deadline has passed; the first time, the test fails with what it waited for.
    bool Passed()
    {
        if (std::chrono::steady_clock::now() < m_end)
            return false;
        if (!m_reported)
            ADD_FAILURE() << "gave up after " << WAIT_LIMIT.count() << " s waiting for " << m_what;
        m_reported = true;
        return true;
    }

private:
    std::string m_what;
    std::chrono::steady_clock::time_point m_end = std::chrono::steady_clock::now() + WAIT_LIMIT;
    bool m_reported = false;
};

// Polls done until it holds; false, with a test failure naming what, at the deadline.
template <typename Done>
bool WaitUntil(Done done, const std::string& what, std::chrono::milliseconds every = std::chrono::milliseconds(1))
{
    Deadline deadline(what);
    while (!done()) {
        if (deadline.Passed())
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}
