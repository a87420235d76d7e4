// The floor a sweep can reach: a walk of a Linux tree with the system calls
// alone (getdents64, openat, fstat, one read of up to 32768 bytes, close).
#pragma once

#include <filesystem>

// Reads the head of every regular file below root; the number of files read.
int RawWalk(const std::filesystem::path& root);
