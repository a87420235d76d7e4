// A lock on a file that is waited for a few seconds at most: another
// program, or another user, holding it can delay a change, never stop it
// for ever.
#pragma once

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace win {

// How long a lock held by someone else is waited for.
inline constexpr std::chrono::milliseconds LOCK_WAIT_LIMIT{3000};

// Takes an exclusive flock on fd without blocking, trying again until
// `limit` has passed; false with errno EWOULDBLOCK when it stayed held, or
// the error of the failed call.
inline bool LockWithin(int fd, std::chrono::milliseconds limit = LOCK_WAIT_LIMIT)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= end) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace win
