// A file examined as a scan examines it, for the calls that change or delete
// the examined file.
#pragma once

#include <optional>
#include <string>

#include "platform/kernel32/paths.h"

// The entry of the file at the path, examined and held open as a scan holds
// it; nullopt when the path names nothing that can be examined.
std::optional<win::paths::Entry> HandedEntry(const std::string& windowsPath);
