// Reading the names in a directory.
#pragma once

#include <functional>
#include <string_view>

namespace win::paths {

// Calls visit with the Linux name of every entry of the directory but "."
// and "..", in the order the file system gives them. False when the
// directory cannot be read.
bool ForEachDirectoryEntry(int directoryFd, const std::function<void(std::string_view)>& visit);

}  // namespace win::paths
