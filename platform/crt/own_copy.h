// Giving a file that has other names a copy of its own under one name.
#pragma once

#include <sys/stat.h>

namespace win::crt::detail {

// Replaces the entry `name` of the directory by a new file holding what the
// open file `fd` (described by `info`) holds, with its owner, group and mode,
// renamed over the name; the other names keep the old file as it was.
// Returns the new file open for appending, or -1 with errno set.
int ReplaceWithOwnCopy(int directory, const char* name, int fd, const struct stat& info);

}  // namespace win::crt::detail
