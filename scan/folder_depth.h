// How deep the sweep goes: deep enough for any real tree, and well within
// the stack of the thread that walks it.
#pragma once

#include <algorithm>
#include <string_view>

constexpr int MAX_FOLDER_DEPTH = 256;

// True when a folder's path has more names below its drive than the sweep enters.
inline bool IsTooDeep(std::string_view folderPath)
{
    return std::count(folderPath.begin(), folderPath.end(), '\\') > MAX_FOLDER_DEPTH;
}
