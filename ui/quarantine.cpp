#include "ui/quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/base/errno_status.h"
#include "platform/base/unique_name.h"
#include "platform/kernel32/exact_unlink.h"
#include "platform/kernel32/examined_file.h"
#include "ui/file_bytes.h"
#include "ui/quarantine_folder.h"
#include "ui/quarantine_journal.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// What a quarantined file keeps of its mode: no executable, set-user-ID or
// set-group-ID bit.
constexpr mode_t KEPT_MODE = 0666;

MoveResult NotMoved(DWORD dwError)
{
    return {MoveResult::NOT_MOVED, dwError};
}

DWORD StatusOfLastError()
{
    return static_cast<DWORD>(StatusOfErrno(errno));
}

std::string UtcNow()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A name free in the folder, which no one else can write, so it stays free
// until the file takes it.
int TakeFreeName(int folder, std::string& name)
{
    return TakeUniqueName("", "", name, [&](const std::string& candidate) {
        struct stat existing {};
        if (::fstatat(folder, candidate.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        return errno == ENOENT ? 0 : -1;
    });
}

// Whether the file arrived in the quarantine as name is the one examined and
// holds the bytes hashed before it moved.
bool ArrivedWhole(int folder, const std::string& name, const paths::Entry& entry, const FileBytes& bytes)
{
    struct stat arrived {};
    FileBytes now;
    return ::fstatat(folder, name.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(arrived.st_mode) &&
           arrived.st_dev == entry.examined->device && arrived.st_ino == entry.examined->inode &&
           ReadFileBytes(entry.examined->held->Get(), now) && now.sha256 == bytes.sha256;
}

}  // namespace

std::unique_ptr<CQuarantine> CQuarantine::Open(const fs::path& path, std::string& error)
{
    paths::UniqueFd folder = OpenPrivateFolder(path, true, error);
    if (!folder.Valid())
        return nullptr;
    paths::UniqueFd manifest = OpenManifest(folder.Get(), true, error);
    if (!manifest.Valid()) {
        error = "'" + path.string() + "': " + error;
        return nullptr;
    }
    return std::unique_ptr<CQuarantine>(new CQuarantine(fs::absolute(path), std::move(folder), std::move(manifest)));
}

CQuarantine::CQuarantine(fs::path path, paths::UniqueFd folder, paths::UniqueFd manifest)
    : m_path(std::move(path)), m_folder(std::move(folder)), m_manifest(std::move(manifest))
{
    struct stat info {};
    if (::fstat(m_folder.Get(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
}

CQuarantine::~CQuarantine() = default;

bool CQuarantine::IsItself(const std::string& linuxPath) const
{
    struct stat info {};
    return ::lstat(linuxPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

// Acts only while the entry's name still names the very file examined; one
// that a deletion would not remove now (no write permission, as the
// read-only attribute) stays for the deletion's own steps. Every failure
// leaves the original where it was, or the file whole in the quarantine
// after its "moving" line, which a restore takes as moved.
MoveResult CQuarantine::MoveIn(const paths::Entry& entry, const std::string& linuxPath, const std::string& shownPath,
                               const std::string& detection, std::string& name)
{
    struct stat info {};
    if (!paths::StillNamesExaminedFile(entry, info))
        return NotMoved(info.st_ino != 0 ? ERROR_FILE_INVALID : ERROR_FILE_NOT_FOUND);
    if (!S_ISREG(info.st_mode))
        return NotMoved(ERROR_ACCESS_DENIED);
    if (!(info.st_mode & S_IWUSR))
        return {MoveResult::LEFT_IN_PLACE, ERROR_ACCESS_DENIED};
    FileBytes bytes;
    if (!ReadFileBytes(entry.examined->held->Get(), bytes) || TakeFreeName(m_folder.Get(), name) != 0)
        return NotMoved(StatusOfLastError());
    QuarantineRecord record;
    record.name = name;
    record.path = linuxPath;
    record.shownPath = shownPath;
    record.detection = detection;
    record.size = bytes.size;
    record.sha256 = bytes.sha256;
    record.mode = entry.examined->mode;
    record.uid = info.st_uid;
    record.gid = info.st_gid;
    record.time = UtcNow();
    record.state = STATE_MOVING;
    if (!AppendToJournal(m_manifest.Get(), record))
        return NotMoved(StatusOfLastError());
    bool bOtherFileSystem = false;
    MoveResult moved = RenameIn(entry, name, bytes, bOtherFileSystem);
    if (bOtherFileSystem)
        moved = CopyIn(entry, info, name, bytes);
    // A move given up is told as such where the disk lets it; a move that
    // ended whole is restorable even where its last line cannot be written.
    record.state = moved.kind == MoveResult::MOVED ? STATE_MOVED : STATE_GIVEN_UP;
    if (!AppendToJournal(m_manifest.Get(), record) && moved.kind == MoveResult::MOVED)
        moved.dwError = StatusOfLastError();
    return moved;
}

// A rename checked after the fact, as a deletion's: what arrived must be the
// file examined with the bytes hashed, or it goes back where it was.
MoveResult CQuarantine::RenameIn(const paths::Entry& entry, const std::string& name, const FileBytes& bytes,
                                 bool& bOtherFileSystem)
{
    int source = entry.directory->fd.Get();
    if (paths::RenameWithoutReplacing(source, entry.linuxName, m_folder.Get(), name) != 0) {
        bOtherFileSystem = errno == EXDEV;
        if (errno == EXDEV)
            return NotMoved(ERROR_SUCCESS);
        if (errno == ENOENT)
            return NotMoved(ERROR_FILE_NOT_FOUND);
        return {MoveResult::LEFT_IN_PLACE, StatusOfLastError()};
    }
    if (!ArrivedWhole(m_folder.Get(), name, entry, bytes)) {
        paths::RenameWithoutReplacing(m_folder.Get(), name, source, entry.linuxName);
        return NotMoved(ERROR_FILE_INVALID);
    }
    int file = entry.examined->held->Get();
    struct stat arrived {};
    if (::fstat(file, &arrived) == 0)
        ::fchmod(file, arrived.st_mode & KEPT_MODE);
    ::fsync(m_folder.Get());
    return {MoveResult::MOVED, ERROR_SUCCESS};
}

// Across file systems: the bytes of the file held open since its examination
// are copied and synced first, and must be those hashed; only then is the
// entry removed, as a deletion removes it. A copy whose original stays is
// dropped again.
MoveResult CQuarantine::CopyIn(const paths::Entry& entry, const struct stat& info, const std::string& name,
                               const FileBytes& bytes)
{
    paths::UniqueFd copy(
        ::openat(m_folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy.Valid())
        return NotMoved(StatusOfLastError());
    FileBytes copied;
    bool bCopied = ReadFileBytes(entry.examined->held->Get(), copied, copy.Get()) && ::fsync(copy.Get()) == 0;
    bCopied = bCopied && ::fchmod(copy.Get(), info.st_mode & KEPT_MODE) == 0 && ::fsync(m_folder.Get()) == 0;
    int nError = errno;
    if (bCopied && copied.sha256 != bytes.sha256) {
        ::unlinkat(m_folder.Get(), name.c_str(), 0);
        return NotMoved(ERROR_FILE_INVALID);
    }
    if (bCopied && ::geteuid() == 0)
        ::fchown(copy.Get(), info.st_uid, info.st_gid);
    if (!bCopied) {
        ::unlinkat(m_folder.Get(), name.c_str(), 0);
        return NotMoved(static_cast<DWORD>(StatusOfErrno(nError)));
    }
    DWORD status = paths::UnlinkExactly(entry, *entry.examined);
    if (status == ERROR_SUCCESS)
        return {MoveResult::MOVED, ERROR_SUCCESS};
    ::unlinkat(m_folder.Get(), name.c_str(), 0);
    if (status == ERROR_FILE_INVALID || status == ERROR_FILE_NOT_FOUND)
        return NotMoved(status);
    return {MoveResult::LEFT_IN_PLACE, status};
}
