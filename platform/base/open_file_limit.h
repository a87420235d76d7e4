// The process's soft limit on open files: raised to the hard limit for a
// process that holds many descriptors, while the programs it starts get the
// limit it started with, since a program using select() breaks above 1024.
#pragma once

#include <sys/resource.h>

#include <optional>

namespace win {

// Raises the soft limit on open files to the hard limit, remembering the
// soft limit the process had before. The soft limit now in force (the old
// one where raising is refused), or nullopt when it cannot be read.
std::optional<rlim_t> RaiseOpenFileLimit();

// The soft limit the process had before RaiseOpenFileLimit first raised it;
// nullopt while it has not been raised.
std::optional<rlim_t> StartingOpenFileLimit();

}  // namespace win
