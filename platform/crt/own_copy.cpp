/*
 * ReplaceWithOwnCopy creates a file of a fresh random name in the same directory and gives it the
 * open file's owner and group. It copies the contents, sets the permissions, syncs it and renames
 * it over the original name. On any failure before the rename succeeds, the new file is unlinked
 * and the first errno is kept. The descriptor returned is the copy's, switched to appending.
 */
#include "platform/crt/own_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/unique_name.h"
#include "platform/kernel32/unique_fd.h"

namespace win::crt::detail {

namespace {

// Creates a new file of a name that nothing in the directory has.
int CreateUnique(int directory, std::string& created)
{
    // The name is ".orvane-", 16 random hex digits, then ".new". It is created exclusively with
    // mode 0600, so no other user can open it before fchmod.
    return CreateWithUniqueName(directory, ".orvane-", ".new", O_RDWR, created);
}

// Copies at most MAX_COPIED_SIZE bytes, however the file grows meanwhile.
bool CopyAll(int from, int to)
{
    char buffer[65536];
    for (off_t offset = 0;;) {
        // The limit is checked before each read, so a file that grows past MAX_COPIED_SIZE during
        // copying fails with EFBIG once the offset passes it. pread leaves the source descriptor's
        // position alone.
        if (offset > MAX_COPIED_SIZE) {
            errno = EFBIG;
            return false;
        }
        ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 is the end and succeeds; any other failure returns false with errno from
        // pread.
        if (got <= 0)
            return got == 0;
        for (ssize_t put = 0; put < got;) {
            // Short writes continue from where they stopped until the whole chunk is in the copy.
            ssize_t written = ::write(to, buffer + put, static_cast<std::size_t>(got - put));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return false;
            put += written;
        }
        offset += got;
    }
}

}  // namespace

int ReplaceWithOwnCopy(int directory, const char* name, int fd, const struct stat& info)
{
    // The size seen at examination is checked first, so a file already too large creates nothing.
    if (info.st_size > MAX_COPIED_SIZE) {
        errno = EFBIG;
        return -1;
    }
    std::string created;
    paths::UniqueFd copy(CreateUnique(directory, created));
    if (!copy.Valid())
        return -1;
    (void)!::fchown(copy.Get(), info.st_uid, info.st_gid);
    // The order matters: contents and mode are in place and synced before the rename, so the name
    // never points at a partly written copy. renameat within one directory replaces the old name
    // in one step.
    bool copied = CopyAll(fd, copy.Get()) && ::fchmod(copy.Get(), info.st_mode & 07777) == 0 &&
                  ::fsync(copy.Get()) == 0 && ::renameat(directory, created.c_str(), directory, name) == 0;
    if (!copied) {
        // errno is saved around unlinkat so the caller sees why the copy failed, not why any
        // cleanup did.
        int error = errno;
        ::unlinkat(directory, created.c_str(), 0);
        errno = error;
        return -1;
    }
    // O_APPEND is set only now, so later writes go to the end of the copy; if this fails the
    // rename has already happened, and UniqueFd closes the copy.
    int flags = ::fcntl(copy.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(copy.Get(), F_SETFL, flags | O_APPEND) != 0)
        return -1;
    return copy.Release();
}

}  // namespace win::crt::detail
