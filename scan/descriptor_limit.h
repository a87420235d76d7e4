// How many descriptors the read-ahead may hold at once.
#pragma once

#include <cerrno>
#include <cstddef>

// The most the read-ahead holds open at once: half the process's soft limit
// on open files, after raising it to the hard limit, and never more than
// READ_AHEAD_DESCRIPTORS_MAX; the other half stays for the rest of the
// program. Raises the limit the first time it is asked.
std::size_t ReadAheadDescriptors();

constexpr std::size_t READ_AHEAD_DESCRIPTORS_MAX = 4096;

// True for an open refused for want of descriptors, in the process or the system.
inline bool OutOfDescriptors(int nError)
{
    return nError == EMFILE || nError == ENFILE;
}
