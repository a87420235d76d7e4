// What a folder given for one kind of target looks like instead, so that a
// usage error can say which option fits it.
#pragma once

#include <filesystem>
#include <string>

// For a folder refused by --machine: a hint at --windows when it holds a
// Windows folder. Empty when it looks like neither.
std::string HintForMachine(const std::filesystem::path& folder);

// For a folder refused by --windows: a hint at its parent when it is the
// Windows folder itself, or at --machine when it is a Wine prefix.
std::string HintForWindows(const std::filesystem::path& folder);
