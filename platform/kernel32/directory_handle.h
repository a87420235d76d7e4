// An open directory, shared by the search that lists it, the searches of its
// subdirectories and the files opened in it. Knowing how it was reached lets
// a file in it be found, changed and deleted without walking its path again.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/kernel32/unique_fd.h"

namespace win::paths {

struct DirectoryHandle {
    UniqueFd fd;
    std::string windowsPath;  // as the caller named it
    // The directory it was opened from by its listed name; null when it was
    // reached from its drive's root.
    std::shared_ptr<const DirectoryHandle> parent;
    std::string linuxNameInParent;
    dev_t device = 0;
};

using DirectoryRef = std::shared_ptr<const DirectoryHandle>;

}  // namespace win::paths
