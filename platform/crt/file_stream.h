// Opening a file by its Windows path as a C stdio stream.
#pragma once

#include <cstdio>

namespace win {

// Opens the regular file that a Windows path names, in mode "rb" (read) or
// "ab+" (append, created when missing). A FIFO, socket, device node,
// directory or symbolic link is never opened. Null on failure, with errno set.
::FILE* fopen(const char* fileName, const char* mode);

}  // namespace win
