#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/crt/directory_listing.h"
#include "platform/crt/io.h"

namespace win {

namespace {

std::mutex g_searchesMutex;
std::unordered_map<intptr_t, std::unique_ptr<DirectoryListing>> g_searches;
intptr_t g_lastHandle = 0;

// The directory part of "<dir>\*.*" or "<dir>\*"; nullopt for other patterns.
std::optional<std::string_view> DirectoryOfPattern(std::string_view pattern)
{
    std::size_t separator = pattern.find_last_of("\\/");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string_view wildcard = pattern.substr(separator + 1);
    if (wildcard != "*.*" && wildcard != "*")
        return std::nullopt;
    return pattern.substr(0, separator);
}

intptr_t Fail(int error)
{
    errno = error;
    return -1;
}

}  // namespace

intptr_t _findfirst(const char* pattern, _finddata_t* findData)
{
    std::optional<std::string_view> directory = pattern && findData ? DirectoryOfPattern(pattern) : std::nullopt;
    if (!directory)
        return Fail(EINVAL);
    std::optional<DirectoryListing> listing = DirectoryListing::Read(*directory);
    if (!listing)
        return Fail(ENOENT);
    if (!listing->Next(*findData))
        return Fail(ENOENT);
    std::lock_guard lock(g_searchesMutex);
    intptr_t handle = ++g_lastHandle;
    g_searches.emplace(handle, std::make_unique<DirectoryListing>(std::move(*listing)));
    return handle;
}

int _findnext(intptr_t handle, _finddata_t* findData)
{
    std::lock_guard lock(g_searchesMutex);
    auto search = g_searches.find(handle);
    if (search == g_searches.end() || !findData)
        return static_cast<int>(Fail(EINVAL));
    if (!search->second->Next(*findData))
        return static_cast<int>(Fail(ENOENT));
    return 0;
}

int _findclose(intptr_t handle)
{
    std::lock_guard lock(g_searchesMutex);
    if (g_searches.erase(handle) == 0)
        return static_cast<int>(Fail(EINVAL));
    return 0;
}

}  // namespace win
