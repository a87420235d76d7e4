// Steps shared by the platform's file and registry code: writing a buffer
// whole, and running out of memory as a status rather than an exception.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "platform/base/windef.h"

namespace win {

// Writes all of data, going on after a signal; false at the first failure.
inline bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The result of body, or outOfMemory when memory ran out on the way.
template <class Result, class Body>
Result OrOutOfMemory(Result outOfMemory, Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (const std::length_error&) {
        return outOfMemory;
    }
}

}  // namespace win
