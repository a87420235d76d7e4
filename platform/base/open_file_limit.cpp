/*
 * Raises the soft RLIMIT_NOFILE to the hard limit under a mutex, recording the soft limit from
 * before the first successful raise for StartingOpenFileLimit.
 */
#include "platform/base/open_file_limit.h"

#include <mutex>

namespace win {

namespace {

std::mutex s_mutex;
std::optional<rlim_t> s_startingLimit;

}  // namespace

std::optional<rlim_t> RaiseOpenFileLimit()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    // At the hard limit already, nothing is set or recorded.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0)
            return limit.rlim_cur;
        if (!s_startingLimit)
            s_startingLimit = limit.rlim_cur;
        return raised.rlim_cur;
    }
    return limit.rlim_cur;
}

std::optional<rlim_t> StartingOpenFileLimit()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_startingLimit;
}

}  // namespace win
