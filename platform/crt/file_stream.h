// Opening a file by its Windows path as a C stdio stream.
#pragma once

#include <cstdio>

namespace win {

// Opens the regular file that a Windows path names, in mode "rb" (read) or
// "ab+" (append, created when missing). A file opened for reading is
// examined: crt::ExaminedEntryOf tells through which entry, until fclose.
// Null on failure, with errno and the last error set: ENOENT when nothing is
// there, ELOOP for a symbolic link, ENXIO for a FIFO, socket, device node or
// directory, and the system's code when the file cannot be opened.
::FILE* fopen(const char* fileName, const char* mode);

// Closes a stream that fopen opened.
int fclose(::FILE* stream);

// The descriptor of a stream; -1 for none.
int _fileno(::FILE* stream);

}  // namespace win
