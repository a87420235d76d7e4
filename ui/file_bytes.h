// A file's bytes read through a descriptor held open: hashed with SHA-256,
// and copied on the way where a copy is asked for.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

struct FileBytes {
    off_t size = 0;
    std::string sha256;  // lower-case hexadecimal
};

// Writes all of data, going on after a short write; false, with errno set,
// when a write failed.
bool WriteAll(int fd, const void* data, std::size_t size);

// Reads the file from its start to its end without moving its offset,
// writing each block to `copyTo` too unless it is -1; false, with errno set,
// when a read or a write failed.
bool ReadFileBytes(int file, FileBytes& bytes, int copyTo = -1);
