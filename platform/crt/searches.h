// The directory searches open, by the handles _findfirst handed out.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/kernel32/directory_listing.h"

namespace win::crt::detail {

// The listing of an open search; null for any other handle.
std::shared_ptr<paths::DirectoryListing> SearchOf(intptr_t handle);

}  // namespace win::crt::detail
