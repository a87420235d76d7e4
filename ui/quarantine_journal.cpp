/*
 * Keeps the quarantine's manifest as an append-only journal. OpenManifest opens it once, with
 * O_APPEND, and judges the open descriptor. AppendToJournal ends any cut-off line and writes one
 * synced line at the end. ReadJournal replays every line from offset 0 and folds the lines of one
 * entry name into a single entry, whose state is its last line's. SettledState then turns a
 * leftover "moving" or a "given-up" into the state a listing shows, checking the folder and the
 * original path for "moving".
 */
#include "ui/quarantine_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "ui/file_bytes.h"

using win::paths::UniqueFd;

namespace {

// 256 shifted left by 20 is 268435456 bytes, which is 256 MiB.
constexpr off_t MANIFEST_LIMIT = 256 << 20;
// O_NONBLOCK keeps an open of a FIFO standing under the name from waiting for a writer; such a
// file then fails the regular-file checks.
constexpr int OPEN_FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Whether the file's last byte ends a line (an empty file does).
bool EndsWithNewline(int manifest)
{
    struct stat info {};
    // A file that cannot be examined, or whose last byte cannot be read, counts as ended, so no
    // newline is added before the line.
    if (::fstat(manifest, &info) != 0 || info.st_size == 0)
        return true;
    char last = 0;
    return ::pread(manifest, &last, 1, info.st_size - 1) != 1 || last == '\n';
}

}  // namespace

UniqueFd OpenManifest(int folder, bool bCreate, std::string& error)
{
    const std::string notTrusted = std::string("its ") + MANIFEST_NAME +
                                   " belongs to another user or others may write in it: it cannot say where files go";
    // Owner, type and mode are checked on the opened descriptor, not by name, so the file judged
    // is the very file that gets read and appended to.
    UniqueFd manifest(::openat(folder, MANIFEST_NAME, O_RDWR | O_APPEND | OPEN_FLAGS | (bCreate ? O_CREAT : 0), 0600));
    // Saved here, because fstatat below may overwrite errno.
    int nError = errno;
    struct stat info {};
    if (!manifest.Valid()) {
        // One refused to the user is told as another user's where it is.
        bool bOthers = nError == EACCES && ::fstatat(folder, MANIFEST_NAME, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       info.st_uid != ::geteuid();
        error =
            bOthers ? notTrusted : std::string("its ") + MANIFEST_NAME + " cannot be opened: " + std::strerror(nError);
    } else if (::fstat(manifest.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::string("its ") + MANIFEST_NAME + " is not a regular file";
    } else if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = notTrusted;
    } else {
        return manifest;
    }
    return UniqueFd();
}

std::optional<Journal> ReadJournal(int manifest)
{
    std::string text;
    char block[65536];
    for (off_t offset = 0;;) {
        ssize_t got = ::pread(manifest, block, sizeof block, offset);
        // After EINTR the same offset is read again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        offset += got;
        // A manifest of exactly 256 MiB passes. One byte more fails once the block holding it has
        // been counted.
        if (offset > MANIFEST_LIMIT) {
            errno = EFBIG;
            return std::nullopt;
        }
        text.append(block, static_cast<std::size_t>(got));
    }
    Journal journal;
    std::map<std::string, std::size_t> byName;
    // A last line without a newline is still parsed. Empty lines are skipped and not counted as
    // damaged.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        std::optional<QuarantineRecord> record = ParseManifestLine(line);
        // Only names of the quarantine's own form are kept, so no record can name a path with a
        // slash or "..".
        if (!record || !IsEntryName(record->name)) {
            journal.nDamaged++;
            continue;
        }
        // Example: the lines moving, moved, restored for one name give one entry. It keeps the
        // first line's record, takes the state restored, and stands where its first line stood.
        auto [found, bNew] = byName.try_emplace(record->name, journal.entries.size());
        if (bNew)
            journal.entries.push_back({*record, record->state});
        else
            journal.entries[found->second].state = record->state;
    }
    return journal;
}

bool AppendToJournal(int manifest, const QuarantineRecord& record)
{
    std::string line = (EndsWithNewline(manifest) ? "" : "\n") + ManifestLine(record);
    // The write is synced so that the line is on disk before the caller goes on to move the file.
    return WriteAll(manifest, line.data(), line.size()) && ::fsync(manifest) == 0;
}

bool HoldsRecordedBytes(int file, const QuarantineRecord& record)
{
    FileBytes bytes;
    return ReadFileBytes(file, bytes) && bytes.size == record.size && bytes.sha256 == record.sha256;
}

std::string SettledState(int folder, const JournalEntry& entry)
{
    // "given-up" becomes unfinished without any check.
    if (entry.state == STATE_GIVEN_UP)
        return STATE_UNFINISHED;
    if (entry.state != STATE_MOVING)
        return entry.state;
    UniqueFd file(::openat(folder, entry.record.name.c_str(), O_RDONLY | OPEN_FLAGS));
    struct stat info {};
    bool bWhole = file.Valid() && ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
                  HoldsRecordedBytes(file.Get(), entry.record);
    // The original path must be gone with ENOENT. Any other lstat error, or anything standing at
    // the path, leaves the entry unfinished.
    bool bOriginalGone = ::lstat(entry.record.path.c_str(), &info) != 0 && errno == ENOENT;
    return bWhole && bOriginalGone ? STATE_MOVED : STATE_UNFINISHED;
}
