// The tree of generated files that the sweep benchmarks walk: nested folders
// of files sized as on a desktop disk, every 10000th one infected.
#pragma once

#include <filesystem>

// Makes files files below root (drive C: of a machine, or any folder).
void MakeTree(const std::filesystem::path& root, int files);

// Puts back the infected files that a scan deleted, so that the next scan
// meets the same tree.
void RestoreInfected(const std::filesystem::path& root, int files);
