// Whether a Wine server runs for a machine folder. The server runs as the
// folder's owner, whoever scans it, and holds a write lock on byte 0 of the
// file `lock` in a folder of its own: /tmp/.wine-<uid>/server-<dev>-<inode>
// (dev and inode of the machine folder, in lower-case hex), or, as Debian's
// Wine keeps it, a folder wine-XXXXXX in the owner's temporary folder whose
// path the machine folder's file `wineserver` records.
#pragma once

#include <filesystem>

namespace win::registry::detail {

// True while a Wine server of the owner of the machine folder open at
// `machineFd` holds its lock in either place, or while a lock of the owner's
// cannot be looked at: nothing is written while that cannot be ruled out.
// Both places are reached as the owner's files: a link on the way is
// followed only when the owner or root made it, and a server folder that is
// not the owner's alone is no server of theirs.
bool WineServerRunningIn(int machineFd);

// The same for the machine folder at `root`.
bool WineServerRunning(const std::filesystem::path& root);

}  // namespace win::registry::detail
