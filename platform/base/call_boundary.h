// The edge of a platform call: no exception leaves it.
#pragma once

#include <exception>

namespace win {

// The result of body, or failure when body throws (out of memory, no thread
// to be had, a failed file-system query, an exception from a window procedure).
template <class Result, class Body>
Result CallBoundary(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception&) {
        return failure;
    }
}

}  // namespace win
