#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/base/call_boundary.h"
#include "platform/crt/append_steps.h"
#include "platform/crt/examined_stream.h"
#include "platform/crt/failure.h"
#include "platform/crt/file_stream.h"
#include "platform/crt/own_copy.h"
#include "platform/crt/searches.h"
#include "platform/kernel32/paths.h"

namespace win {

namespace {

// Opening never follows a symbolic link and never waits on a FIFO.
constexpr int OPEN_FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The streams opened for examination and the entries they were opened through.
std::mutex g_examinedMutex;
std::unordered_map<::FILE*, paths::Entry> g_examined;

void RememberExamined(::FILE* stream, paths::Entry&& entry)
{
    std::lock_guard lock(g_examinedMutex);
    g_examined.insert_or_assign(stream, std::move(entry));
}

void ForgetExamined(::FILE* stream)
{
    std::lock_guard lock(g_examinedMutex);
    g_examined.erase(stream);
}

// What the listing or a stat does not show as a regular file is looked at
// before it is opened: 0, or the errno that refuses it.
int CheckBeforeOpening(const paths::Entry& entry, bool listedAsRegular)
{
    if (listedAsRegular || !entry.exists)
        return 0;
    struct stat info {};
    if (::fstatat(entry.directory->fd.Get(), entry.linuxName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return ENOENT;
    if (S_ISLNK(info.st_mode))
        return ELOOP;
    if (!S_ISREG(info.st_mode))
        return ENXIO;
    return 0;
}

// Opens the file of the entry for appending. A new file gets the owner and
// group of its folder, not of whoever runs the program. An existing file is
// never written itself: it is replaced by a copy of its own, renamed over its
// name, before anything is appended. Whether it has other names cannot be
// told for sure (a link to it can be removed and made again between any two
// looks), so what is appended never reaches another file that way.
int OpenForAppend(const paths::Entry& entry)
{
    int directory = entry.directory->fd.Get();
    const char* name = entry.linuxName.c_str();
    paths::UniqueFd fd(::openat(directory, name, OPEN_FLAGS | O_RDONLY));
    if (!fd.Valid() && errno == ENOENT) {
        fd.Reset(::openat(directory, name, OPEN_FLAGS | O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0666));
        struct stat folder {};
        if (fd.Valid() && ::fstat(directory, &folder) == 0)
            (void)!::fchown(fd.Get(), folder.st_uid, folder.st_gid);
        return fd.Release();
    }
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    if (!(info.st_mode & S_IWUSR)) {
        errno = EACCES;
        return -1;
    }
    return crt::detail::ReplaceWithOwnCopy(directory, name, fd.Get(), info);
}

// Opens the entry's file for examination as a stream in mode "rb",
// remembering the entry it was opened through.
::FILE* OpenExaminedStream(paths::Entry&& entry, bool listedAsRegular)
{
    paths::UniqueFd fd(crt::OpenForExamination(entry, listedAsRegular));
    if (!fd.Valid())
        return crt::detail::Fail<::FILE*>(errno, nullptr);
    ::FILE* stream = ::fdopen(fd.Get(), "rb");
    if (!stream)
        return crt::detail::Fail<::FILE*>(errno, nullptr);
    fd.Release();
    RememberExamined(stream, std::move(entry));
    return stream;
}

}  // namespace

::FILE* fopen(const char* fileName, const char* mode)
{
    return CallBoundary(static_cast<::FILE*>(nullptr), [&]() -> ::FILE* {
        if (!fileName || !mode)
            return crt::detail::Fail<::FILE*>(EINVAL, nullptr);
        bool append = std::strcmp(mode, "ab+") == 0;
        if (!append && std::strcmp(mode, "rb") != 0)
            return crt::detail::Fail<::FILE*>(EINVAL, nullptr);

        if (!append) {
            std::optional<paths::Entry> entry = paths::FindEntry(fileName);
            return entry ? OpenExaminedStream(std::move(*entry), false) : crt::detail::Fail<::FILE*>(ENOENT, nullptr);
        }
        std::optional<paths::Entry> entry = paths::FindOrNameEntry(fileName);
        if (!entry)
            return crt::detail::Fail<::FILE*>(ENOENT, nullptr);
        if (int error = CheckBeforeOpening(*entry, false))
            return crt::detail::Fail<::FILE*>(error, nullptr);
        paths::UniqueFd fd(OpenForAppend(*entry));
        if (!fd.Valid())
            return crt::detail::Fail<::FILE*>(errno, nullptr);
        ::FILE* stream = ::fdopen(fd.Get(), "ab+");
        if (!stream)
            return crt::detail::Fail<::FILE*>(errno, nullptr);
        fd.Release();
        crt::detail::RunAppendHook(crt::detail::AppendStep::Opened);
        return stream;
    });
}

int fclose(::FILE* stream)
{
    ForgetExamined(stream);
    return ::fclose(stream);
}

namespace crt {

int OpenForExamination(paths::Entry& entry, bool listedAsRegular, off_t* pnSize)
{
    if (int error = CheckBeforeOpening(entry, listedAsRegular)) {
        errno = error;
        return -1;
    }
    // Examining leaves even the access time as it was, where the owner or
    // root examines.
    int directory = entry.directory->fd.Get();
    int flags = OPEN_FLAGS | O_RDONLY | O_NOATIME;
    paths::UniqueFd fd(::openat(directory, entry.linuxName.c_str(), flags));
    if (!fd.Valid() && errno == EPERM)
        fd.Reset(::openat(directory, entry.linuxName.c_str(), flags & ~O_NOATIME));
    if (!fd.Valid())
        return -1;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    entry.exists = true;
    entry.examined = paths::FileIdentity{info.st_dev, info.st_ino, nullptr, info.st_mode & 07777};
    if (pnSize)
        *pnSize = info.st_size;
    return fd.Release();
}

::FILE* OpenFoundForExamination(intptr_t search)
{
    return CallBoundary(static_cast<::FILE*>(nullptr), [&]() -> ::FILE* {
        std::shared_ptr<paths::DirectoryListing> listing = detail::SearchOf(search);
        std::optional<paths::CurrentEntry> current = listing ? listing->Current() : std::nullopt;
        if (!current)
            return detail::Fail<::FILE*>(EINVAL, nullptr);
        return OpenExaminedStream(std::move(current->entry), current->isRegularFile);
    });
}

std::optional<paths::Entry> ExaminedEntryOf(::FILE* stream)
{
    std::optional<paths::Entry> entry;
    {
        std::lock_guard lock(g_examinedMutex);
        auto found = g_examined.find(stream);
        if (found == g_examined.end())
            return std::nullopt;
        entry = found->second;
    }
    auto held = std::make_shared<paths::UniqueFd>(::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0));
    if (!held->Valid())
        return std::nullopt;
    entry->examined->held = std::move(held);
    return entry;
}

}  // namespace crt

}  // namespace win
