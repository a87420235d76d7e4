/*
 * Holds open directory searches in a process-wide map from handle to shared listing, guarded by
 * one mutex. _findfirst accepts only "<dir>\*.*" or "<dir>\*", opens the listing and fills the
 * first entry; a handle is made only when that succeeds. _findnext and FindFirstInSubdirectory
 * look the handle up through SearchOf, and _findclose erases it. Because SearchOf hands back a
 * shared_ptr, a listing in use by one call stays alive even if another thread closes its handle
 * meanwhile.
 */
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/base/call_boundary.h"
#include "platform/crt/failure.h"
#include "platform/crt/io.h"
#include "platform/crt/searches.h"
#include "platform/kernel32/directory_listing.h"

namespace win {

namespace {

std::mutex g_searchesMutex;
std::unordered_map<intptr_t, std::shared_ptr<paths::DirectoryListing>> g_searches;
// Handles count up from 1 and are never handed out twice while the counter grows, so -1 never
// names a search.
intptr_t g_lastHandle = 0;

// The directory part of "<dir>\*.*" or "<dir>\*"; nullopt for other patterns.
std::optional<std::string_view> DirectoryOfPattern(std::string_view pattern)
{
    // Either separator counts, the last one wins: "C:\data\*.*" gives "C:\data", while "*.*" (no
    // separator) and "C:\data\*.txt" give nullopt.
    std::size_t separator = pattern.find_last_of("\\/");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string_view wildcard = pattern.substr(separator + 1);
    if (wildcard != "*.*" && wildcard != "*")
        return std::nullopt;
    return pattern.substr(0, separator);
}

// Fills the record from the next entry; at the end, ENOENT, or the error
// that ended the listing part way.
bool FillNext(paths::DirectoryListing& listing, _finddata_t& findData)
{
    std::optional<paths::ListedEntry> entry = listing.Next();
    if (!entry) {
        // A nonzero ReadError means the listing stopped on that error; zero means it simply ran
        // out, reported as ENOENT.
        errno = listing.ReadError() ? listing.ReadError() : ENOENT;
        return false;
    }
    findData.attrib = (entry->isDirectory ? _A_SUBDIR : _A_ARCH) | (entry->isHidden ? _A_HIDDEN : 0);
    // This relies on the listing giving only names shorter than FIND_DATA_NAME_SIZE, leaving room
    // for the NUL.
    std::memcpy(findData.name, entry->windowsName.data(), entry->windowsName.size());
    findData.name[entry->windowsName.size()] = '\0';
    return true;
}

// Fills the record from the listing's first entry and hands out a handle
// for the search; -1 with errno when there is none.
intptr_t BeginSearch(std::shared_ptr<paths::DirectoryListing> listing, _finddata_t& findData)
{
    // An empty or unlistable directory gets no handle: errno from FillNext or the listing is kept
    // and also set as the last error, and the listing is freed.
    if (!listing || !FillNext(*listing, findData))
        return crt::detail::Fail<intptr_t>(errno, -1);
    std::lock_guard lock(g_searchesMutex);
    // The counter is advanced under the same lock as the map, so two threads never receive the
    // same handle.
    intptr_t handle = ++g_lastHandle;
    g_searches.emplace(handle, std::move(listing));
    return handle;
}

}  // namespace

intptr_t _findfirst(const char* pattern, _finddata_t* findData)
{
    return CallBoundary(intptr_t{-1}, [&]() -> intptr_t {
        // A null pattern or record fails as EINVAL before the pattern is parsed.
        std::optional<std::string_view> directory = pattern && findData ? DirectoryOfPattern(pattern) : std::nullopt;
        if (!directory)
            return crt::detail::Fail<intptr_t>(EINVAL, -1);
        return BeginSearch(paths::DirectoryListing::Open(*directory), *findData);
    });
}

int _findnext(intptr_t handle, _finddata_t* findData)
{
    return CallBoundary(int{-1}, [&]() -> int {
        // An unknown or already closed handle gives a null listing and fails with EINVAL.
        std::shared_ptr<paths::DirectoryListing> listing = crt::detail::SearchOf(handle);
        if (!listing || !findData)
            return crt::detail::Fail<int>(EINVAL, -1);
        return FillNext(*listing, *findData) ? 0 : crt::detail::Fail<int>(errno, -1);
    });
}

namespace crt {

intptr_t FindFirstInSubdirectory(intptr_t parent, _finddata_t* findData)
{
    return CallBoundary(intptr_t{-1}, [&]() -> intptr_t {
        std::shared_ptr<paths::DirectoryListing> parentListing = detail::SearchOf(parent);
        if (!parentListing || !findData)
            return detail::Fail<intptr_t>(EINVAL, -1);
        // The parent's listing, not a path, locates the subdirectory, so the new search opens
        // through the parent's open directory.
        return BeginSearch(paths::DirectoryListing::OpenSubdirectory(*parentListing), *findData);
    });
}

std::shared_ptr<paths::DirectoryListing> detail::SearchOf(intptr_t handle)
{
    std::lock_guard lock(g_searchesMutex);
    auto search = g_searches.find(handle);
    // A copy of the shared_ptr is returned, so the listing outlives its map entry for as long as
    // the caller holds it.
    return search == g_searches.end() ? nullptr : search->second;
}

}  // namespace crt

int _findclose(intptr_t handle)
{
    std::lock_guard lock(g_searchesMutex);
    // erase returns 0 for a handle not in the map, so closing the same handle twice fails the
    // second time with EINVAL.
    if (g_searches.erase(handle) == 0)
        return crt::detail::Fail<int>(EINVAL, -1);
    return 0;
}

}  // namespace win
