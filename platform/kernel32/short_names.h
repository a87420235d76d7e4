// 8.3 short names of directory entries. A name that is already a valid 8.3
// name keeps itself, unless a case twin listed before it took it; every
// other name gets BASIS~N.EXT, unique in its directory without regard to
// case. Names handed out are remembered, so they stay the same between
// calls while their entries exist.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win::paths {

bool IsValidShortName(std::string_view windowsName);

// The short name of the entry with this Linux name; nullopt when the
// directory does not list it.
std::optional<std::string> ShortNameOf(int directoryFd, std::string_view linuxName);

// The Linux name of the entry that was given this generated short name.
std::optional<std::string> LinuxNameOfShortName(int directoryFd, std::string_view shortName);

}  // namespace win::paths
