/*
 * Works the count out once, in a function-local static; 64 when the limit cannot be raised.
 */
#include "scan/descriptor_limit.h"

#include <algorithm>

#include "platform/base/open_file_limit.h"

std::size_t ReadAheadDescriptors()
{
    static const std::size_t s_nDescriptors = [] {
        std::optional<rlim_t> limit = win::RaiseOpenFileLimit();
        if (!limit)
            return std::size_t(64);
        // An unlimited limit takes the cap; e.g. 1024 gives 512.
        rlim_t nHalf = *limit == RLIM_INFINITY ? READ_AHEAD_DESCRIPTORS_MAX : *limit / 2;
        return static_cast<std::size_t>(std::min<rlim_t>(nHalf, READ_AHEAD_DESCRIPTORS_MAX));
    }();
    return s_nDescriptors;
}
