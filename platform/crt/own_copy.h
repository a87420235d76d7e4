// Giving a file a copy of its own under its name, so that writing to it
// never reaches another name of the old file.
#pragma once

#include <sys/stat.h>

namespace win::crt::detail {

// Far above any wininit.ini: a few lines for each file to delete.
constexpr off_t MAX_COPIED_SIZE = off_t{16} << 20;

// Replaces the entry `name` of the directory by a new file holding what the
// open file `fd` (described by `info`, at most MAX_COPIED_SIZE bytes) holds,
// with its owner, group and mode, renamed over the name; other names keep
// the old file as it was. Returns the new file open for appending, or -1
// with errno set (EFBIG for a file over the limit).
int ReplaceWithOwnCopy(int directory, const char* name, int fd, const struct stat& info);

}  // namespace win::crt::detail
