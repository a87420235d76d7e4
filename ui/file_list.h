// `orvane scan --file-list FILE`: the paths to scan, read from a file or
// from standard input ("-"), one a line or NUL-separated (as find -print0
// writes them).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The paths listed, empty entries left out; nullopt, with the reason in
// `error`, when the list cannot be read.
std::optional<std::vector<std::filesystem::path>> ReadFileList(const std::string& file, bool bNulSeparated,
                                                               std::string& error);
