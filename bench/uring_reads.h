// The heads of a tree read through io_uring: every listed file is one chain
// of open (into a fixed file slot), read and close, WINDOW files at most in
// flight, and the heads are consumed in walk order on the walking thread.
#pragma once

#include <filesystem>
#include <optional>

#include "bench/head_window.h"

// Nothing when the kernel refuses the ring (the reason on standard error).
std::optional<HeadDigest> ReadWithUring(const std::filesystem::path& root);
