/*
 * Keeps the watched paths as realpath resolves them and tests a file name given by the kernel
 * against them by whole name components. PathOfDescriptor gets that name from the descriptor's
 * link in /proc/self/fd.
 */
#include "guard/watched_paths.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

std::optional<CWatchedPaths> CWatchedPaths::Resolve(const std::vector<std::string>& paths, std::string* pError)
{
    CWatchedPaths watched;
    for (const std::string& path : paths) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (!resolved) {
            *pError = "cannot resolve " + path;
            return std::nullopt;
        }
        watched.m_paths.emplace_back(resolved.get());
    }
    return watched;
}

bool CWatchedPaths::Contains(const std::string& path) const
{
    for (const std::string& watched : m_paths) {
        // The root needs its own case because the boundary test below would look for a '/' after
        // "/". For example, "/home" matches "/home" and "/home/x" but not "/homes".
        if (watched == "/")
            return !path.empty() && path[0] == '/';
        if (path.compare(0, watched.size(), watched) == 0 &&
            (path.size() == watched.size() || path[watched.size()] == '/'))
            return true;
    }
    return false;
}

std::optional<std::string> PathOfDescriptor(int fd)
{
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(PATH_MAX + 1, '\0');
    ssize_t nLength = ::readlink(link.c_str(), path.data(), path.size());
    if (nLength < 0)
        return std::nullopt;
    // readlink neither adds a terminator nor reports truncation, so a length that fills all
    // PATH_MAX+1 bytes means the name may have been cut and gives ENAMETOOLONG. A name that does
    // not start with '/' gives ENOENT.
    if (static_cast<std::size_t>(nLength) >= path.size() || path[0] != '/') {
        errno = nLength > PATH_MAX ? ENAMETOOLONG : ENOENT;
        return std::nullopt;
    }
    path.resize(static_cast<std::size_t>(nLength));
    return path;
}
