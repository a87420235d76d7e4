/*
 * Resolves a Linux path one name at a time, starting from "/" or the current directory. Each name
 * is opened with O_PATH and O_NOFOLLOW, so symbolic links are handled here rather than by the
 * kernel. A link is followed only when MayFollow accepts its owner or its folder. The link's text
 * is then put before the remaining names, and an absolute link restarts from "/". The result holds
 * the final object, its parent and its name, or an errno value.
 */
#include "platform/kernel32/protected_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>

#include "platform/base/path_names.h"

namespace win::paths {

namespace {

constexpr int NAME_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// As many links as the kernel follows in one lookup.
constexpr int MAX_LINKS = 40;

bool IsTrustedBy(uid_t uid, uid_t user)
{
    return uid == user || uid == 0;
}

// A link of the folder open at `folder` may be followed by the user.
bool MayFollow(const struct stat& link, int folder)
{
    uid_t user = ::geteuid();
    if (IsTrustedBy(link.st_uid, user))
        return true;
    struct stat info {};
    // A link owned by someone other than the user or root is followed only when its folder is
    // owned by the user or root and is not writable by group or others.
    return ::fstat(folder, &info) == 0 && IsTrustedBy(info.st_uid, user) && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

// The text of the link open at `link`.
bool ReadLink(int link, std::string& text)
{
    char buffer[4096];
    // An empty path with the O_PATH descriptor reads the link that the descriptor itself refers
    // to.
    ssize_t length = ::readlinkat(link, "", buffer, sizeof buffer);
    // A length that fills the buffer may be cut short, so it fails. errno may then be 0, which is
    // why the caller falls back to ENAMETOOLONG.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return false;
    text.assign(buffer, static_cast<std::size_t>(length));
    return true;
}

OpenedPath Failed(int error)
{
    OpenedPath failed;
    failed.error = error;
    return failed;
}

}  // namespace

OpenedPath OpenPathOnce(const std::string& path)
{
    if (path.empty())
        return Failed(ENOENT);
    std::deque<std::string> names;
    PushNamesFront(names, path);
    OpenedPath opened;
    // A relative path starts from the current directory.
    opened.object = UniqueFd(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened.object.Valid())
        return Failed(errno);
    int nLinks = 0;
    while (!names.empty()) {
        std::string name = std::move(names.front());
        names.pop_front();
        // "." is skipped, while ".." is opened like any other name, relative to the object reached
        // so far.
        if (name == ".")
            continue;
        UniqueFd next(::openat(opened.object.Get(), name.c_str(), NAME_FLAGS));
        struct stat info {};
        if (!next.Valid() || ::fstat(next.Get(), &info) != 0)
            return Failed(errno);
        if (S_ISLNK(info.st_mode)) {
            std::string text;
            // More than 40 links in one resolution fails with ELOOP.
            if (++nLinks > MAX_LINKS)
                return Failed(ELOOP);
            if (!MayFollow(info, opened.object.Get()))
                return Failed(EPERM);
            if (!ReadLink(next.Get(), text))
                return Failed(errno != 0 ? errno : ENAMETOOLONG);
            PushNamesFront(names, text);
            if (!text.empty() && text.front() == '/')
                opened.object = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        // A name that is not a directory with names still after it fails with ENOTDIR.
        if (!names.empty() && !S_ISDIR(info.st_mode))
            return Failed(ENOTDIR);
        opened.parent = std::move(opened.object);
        // After "..", no name is recorded for the object.
        opened.name = name == ".." ? std::string() : name;
        opened.object = std::move(next);
    }
    return opened;
}

}  // namespace win::paths
