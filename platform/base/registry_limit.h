// The largest registry file read: a Wine registry file or a hive.
#pragma once

#include <cstddef>

namespace win {

// Far above any real one: Wine's own files stay within a few tens of MiB,
// and the SOFTWARE hive of a long-used installation within a few hundred.
inline constexpr std::size_t MAX_REGISTRY_FILE_SIZE = std::size_t{256} << 20;

}  // namespace win
