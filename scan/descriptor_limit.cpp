#include "scan/descriptor_limit.h"

#include <sys/resource.h>

#include <algorithm>

std::size_t ReadAheadDescriptors()
{
    static const std::size_t s_nDescriptors = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return std::size_t(64);
        if (limit.rlim_cur < limit.rlim_max) {
            rlimit raised{limit.rlim_max, limit.rlim_max};
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                limit = raised;
        }
        rlim_t nHalf = limit.rlim_cur == RLIM_INFINITY ? READ_AHEAD_DESCRIPTORS_MAX : limit.rlim_cur / 2;
        return static_cast<std::size_t>(std::min<rlim_t>(nHalf, READ_AHEAD_DESCRIPTORS_MAX));
    }();
    return s_nDescriptors;
}
