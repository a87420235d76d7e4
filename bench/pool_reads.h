// The heads of a tree read by a pool of reader threads: the walk hands each
// file to the pool and may run WINDOW files ahead of the heads consumed,
// which are taken in walk order on the walking thread.
#pragma once

#include <filesystem>

#include "bench/head_window.h"

HeadDigest ReadWithThreads(const std::filesystem::path& root, int threads);
