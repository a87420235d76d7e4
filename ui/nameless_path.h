// A path that leads, through the kernel's own links such as /dev/stdin's, to
// something that has no name to be scanned by: a pipe, a socket, a file
// that was deleted.
#pragma once

#include <optional>
#include <string>

// Why the path names nothing that can be scanned by its name, in words; none
// when it names no such thing (or nothing at all). It only looks: the
// object is opened with O_PATH, never read.
std::optional<std::string> WhyNameless(const std::string& path);
