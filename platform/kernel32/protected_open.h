// Opening a path that a person named, once, one name at a time. A symbolic
// link on the way is followed only where the kernel's protected_symlinks
// would trust it in a sticky folder: the link belongs to whoever opens it or
// to root, or its folder can be written by no one else. So a user cannot
// swap a name of their own for a link that leads a root scan elsewhere.
#pragma once

#include <string>

#include "platform/kernel32/unique_fd.h"

namespace win::paths {

struct OpenedPath {
    UniqueFd object;   // what the path names, opened with O_PATH
    UniqueFd parent;   // the folder that holds it, opened with O_PATH
    std::string name;  // its name in that folder; empty for "/" and for a path ending in ".."
    int error = 0;     // why it could not be opened; EPERM for a link that is not trusted
};

OpenedPath OpenPathOnce(const std::string& path);

}  // namespace win::paths
