// Walks a directory tree through the directory search, as the sweep does.
#pragma once

#include <algorithm>
#include <string>

#include "platform/crt/io.h"

// Counts the files below a directory the way the sweep walks it.
inline int CountFiles(const std::string& directory, int& deepest, int depth = 0, intptr_t parent = -1)
{
    deepest = std::max(deepest, depth);
    int files = 0;
    win::_finddata_t found{};
    intptr_t search = parent == -1 ? win::_findfirst((directory + "\\*.*").c_str(), &found)
                                   : win::crt::FindFirstInSubdirectory(parent, &found);
    if (search == -1)
        return 0;
    do {
        std::string name = found.name;
        if (!(found.attrib & win::_A_SUBDIR))
            ++files;
        else if (name != "." && name != "..")
            files += CountFiles(directory + "\\" + name, deepest, depth + 1, search);
    } while (win::_findnext(search, &found) == 0);
    win::_findclose(search);
    return files;
}
