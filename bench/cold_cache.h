// Empties the page cache of a tree, so that the next walk of it reads from
// the disk.
#pragma once

#include <filesystem>

// Asks the kernel to drop the cached pages of every file and folder below
// tree (no link followed).
void EmptyTreePages(const std::filesystem::path& tree);

// EmptyTreePages, and as root also drops every clean page, dentry and inode
// of the system, when the kernel lets it.
void EmptyPageCache(const std::filesystem::path& tree);
