/*
 * Opens a quarantine folder only after judging every folder above it from the root down, and then
 * the folder itself. OpenPrivateFolder normalises the path into single names and hands them to
 * OpenParent. OpenParent walks those names with path-only descriptors and judges each folder with
 * IsSafeAbove before opening the next. The last name is then made, if asked, and opened relative
 * to the parent's descriptor, so the path is never looked up again as text. Every failure returns
 * an invalid descriptor and a message that names the path as the user gave it.
 */
#include "ui/quarantine_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;
using win::paths::UniqueFd;

namespace {

// These descriptors only serve to walk and to fstat. With O_NOFOLLOW and O_DIRECTORY, a name that
// is a link or no folder is refused instead of followed.
constexpr int WALK_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder above the quarantine: root's or the user's, and no one else may
// write in it, unless it is root's and sticky.
bool IsSafeAbove(const struct stat& info)
{
    // A folder owned by any other ordinary user fails here, whatever its mode.
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    // A group- or world-writable folder passes only when root owns it and it is sticky. For
    // example, root's 1777 passes, while root's 0777 or the user's own 1777 fail.
    return info.st_uid == 0 && (info.st_mode & S_ISVTX) != 0;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

std::string ModeText(mode_t mode)
{
    char text[8];
    // Prints the lowest 12 bits in octal, so set-ID and sticky bits are shown too. For example,
    // st_mode 040755 prints as 0755.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether the entry, which could not be opened, belongs to another user.
bool OfAnotherUser(int parent, const char* name)
{
    struct stat info {};
    // Called only after EACCES, to tell another user's folder apart from other refusals. A failed
    // fstatat counts as not another user's.
    return ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid != ::geteuid();
}

// The parent of the last name of `parts`, walked from the root one name at a
// time, each folder on the way judged before the next is opened.
UniqueFd OpenParent(const std::vector<std::string>& parts, const std::string& named, std::string& error)
{
    // With /home/u/q the parts are home, u, q. The loop judges /, /home and /home/u, then returns
    // /home/u open. The caller guarantees that parts is not empty.
    UniqueFd folder(::open("/", WALK_FLAGS));
    std::string walked;
    for (std::size_t i = 0;; ++i) {
        struct stat info {};
        // This also catches a failed openat from the previous turn, other than ELOOP or ENOTDIR.
        // In that case errno still holds that openat's error, and walked already names the folder
        // that failed.
        if (!folder.Valid() || ::fstat(folder.Get(), &info) != 0) {
            error =
                named + " cannot be reached: " + Quoted(walked.empty() ? "/" : walked) + ": " + std::strerror(errno);
            return UniqueFd();
        }
        if (!IsSafeAbove(info)) {
            error = named + " lies in " + Quoted(walked.empty() ? "/" : walked) +
                    ", which other users can change: it must lie in folders of yours or root's that no one else "
                    "can write in";
            return UniqueFd();
        }
        // The last name itself is not judged here; OpenPrivateFolder applies the stricter
        // own-folder rule to it.
        if (i + 1 == parts.size())
            return folder;
        walked += "/" + parts[i];
        folder.Reset(::openat(folder.Get(), parts[i].c_str(), WALK_FLAGS));
        if (!folder.Valid() && (errno == ELOOP || errno == ENOTDIR)) {
            error = named + " lies through " + Quoted(walked) + ", which is a symbolic link or no folder";
            return UniqueFd();
        }
    }
}

}  // namespace

UniqueFd OpenPrivateFolder(const fs::path& path, bool bMakeWhenMissing, std::string& error)
{
    std::string named = Quoted(path.string());
    std::error_code ec;
    // lexically_normal folds . and .. by text alone, before any lookup. A relative path is first
    // made absolute from the working folder.
    fs::path full = fs::absolute(path, ec).lexically_normal();
    std::vector<std::string> parts;
    // Skips the empty name that a trailing slash leaves.
    for (const fs::path& part : full.relative_path())
        if (!part.empty())
            parts.push_back(part.string());
    // The path / alone yields no names and is refused.
    if (ec || parts.empty()) {
        error = named + " cannot be a quarantine: " + (ec ? ec.message() : "name a folder below /");
        return UniqueFd();
    }
    UniqueFd parent = OpenParent(parts, named, error);
    if (!parent.Valid())
        return UniqueFd();
    const char* name = parts.back().c_str();
    // The umask can cut mkdirat's mode further, which is why a folder just made is given 0700
    // again below.
    bool bMade = bMakeWhenMissing && ::mkdirat(parent.Get(), name, 0700) == 0;
    // EEXIST means the folder was already there; it is then judged as an existing folder, not as
    // one just made.
    if (bMakeWhenMissing && !bMade && errno != EEXIST) {
        error = named + " cannot be made: " + std::strerror(errno);
        return UniqueFd();
    }
    // The open goes through the parent descriptor judged above, and O_NOFOLLOW refuses a link
    // standing as the last name.
    UniqueFd folder(::openat(parent.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder.Valid() && errno == EACCES && OfAnotherUser(parent.Get(), name)) {
        error = named + " belongs to another user: it must be a folder of your own";
    } else if (!folder.Valid()) {
        error = named + (errno == ELOOP ? " is a symbolic link: name the folder it leads to"
                                        : " cannot be opened: " + std::string(std::strerror(errno)));
    } else if (::fstat(folder.Get(), &info) != 0 || info.st_uid != ::geteuid()) {
        error = named + " belongs to another user: it must be a folder of your own";
    } else if (bMade && (info.st_mode & 07777) != 0700 && ::fchmod(folder.Get(), 0700) != 0) {
        error = named + " cannot be made private: " + std::strerror(errno);
    } else if (!bMade && (info.st_mode & 077) != 0) {
        error = named + " is open to other users (mode " + ModeText(info.st_mode) +
                "): it must be a folder of yours alone, as mode 0700; Orvane changes no folder's mode";
    } else {
        return folder;
    }
    return UniqueFd();
}
