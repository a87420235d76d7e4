#include "ui/quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/base/errno_status.h"
#include "platform/base/unique_name.h"
#include "platform/kernel32/exact_unlink.h"
#include "platform/kernel32/examined_file.h"
#include "ui/file_bytes.h"
#include "ui/quarantine_manifest.h"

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

// Renames from one folder into another under a fresh name, never over an
// entry. Where the file system cannot rename without replacing, the name is
// one that nobody can know beforehand, in a folder of ours.
int RenameInto(int fromFolder, const std::string& from, int toFolder, std::string& name)
{
    return TakeUniqueName("", "", name, [&](const std::string& candidate) {
        if (::renameat2(fromFolder, from.c_str(), toFolder, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL)
            return -1;
        struct stat existing {};
        if (::fstatat(toFolder, candidate.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        return ::renameat(fromFolder, from.c_str(), toFolder, candidate.c_str());
    });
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

}  // namespace

int OpenQuarantineFolder(const fs::path& path, std::string& error)
{
    std::string named = "'" + path.string() + "'";
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = named + " cannot be made: " + std::strerror(errno);
        return -1;
    }
    paths::UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) {
        error = named + (errno == ELOOP ? " is a symbolic link: name the folder it leads to"
                                        : " cannot be opened: " + std::string(std::strerror(errno)));
        return -1;
    }
    struct stat info {};
    if (::fstat(folder.Get(), &info) != 0 || info.st_uid != ::geteuid()) {
        error = named + " belongs to another user: a quarantine must be a folder of your own";
        return -1;
    }
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.Get(), 0700) != 0) {
        error = named + " cannot be made private: " + std::strerror(errno);
        return -1;
    }
    return folder.Release();
}

std::unique_ptr<CQuarantine> CQuarantine::Open(const fs::path& path, std::string& error)
{
    int folder = OpenQuarantineFolder(path, error);
    if (folder < 0)
        return nullptr;
    int manifest =
        ::openat(folder, MANIFEST_NAME, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat info {};
    if (manifest < 0 || ::fstat(manifest, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "'" + (path / MANIFEST_NAME).string() +
                "' cannot be written: " + (manifest < 0 ? std::strerror(errno) : "it is not a regular file");
        if (manifest >= 0)
            ::close(manifest);
        ::close(folder);
        return nullptr;
    }
    return std::unique_ptr<CQuarantine>(new CQuarantine(fs::absolute(path), folder, manifest));
}

CQuarantine::CQuarantine(fs::path path, int folder, int manifest)
    : m_path(std::move(path)), m_folder(folder), m_manifest(manifest)
{
    std::error_code ec;
    m_linuxPath = fs::read_symlink("/proc/self/fd/" + std::to_string(folder), ec).string();
}

CQuarantine::~CQuarantine() = default;

// Acts only while the entry's name still names the very file examined; one
// that a deletion would not remove now (no write permission, as the
// read-only attribute) stays for the deletion's own steps.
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
    bool bOtherFileSystem = false;
    MoveResult moved = RenameIn(entry, name, bytes, bOtherFileSystem);
    if (bOtherFileSystem)
        moved = CopyIn(entry, info, name, bytes);
    if (moved.kind == MoveResult::MOVED && !Record(bytes, info, name, linuxPath, shownPath, detection))
        moved.dwError = static_cast<DWORD>(StatusOfErrno(errno));
    return moved;
}

// A rename checked after the fact, as a deletion's: what arrived must be the
// file examined, or it goes back where it was.
MoveResult CQuarantine::RenameIn(const paths::Entry& entry, std::string& name, FileBytes& bytes, bool& bOtherFileSystem)
{
    int source = entry.directory->fd.Get();
    if (RenameInto(source, entry.linuxName, m_folder.Get(), name) != 0) {
        bOtherFileSystem = errno == EXDEV;
        if (errno == EXDEV)
            return NotMoved(ERROR_SUCCESS);
        if (errno == ENOENT)
            return NotMoved(ERROR_FILE_NOT_FOUND);
        return {MoveResult::LEFT_IN_PLACE, static_cast<DWORD>(StatusOfErrno(errno))};
    }
    struct stat arrived {};
    if (::fstatat(m_folder.Get(), name.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(arrived.st_mode) ||
        arrived.st_dev != entry.examined->device || arrived.st_ino != entry.examined->inode) {
        ::renameat2(m_folder.Get(), name.c_str(), source, entry.linuxName.c_str(), RENAME_NOREPLACE);
        return NotMoved(ERROR_FILE_INVALID);
    }
    int file = entry.examined->held->Get();
    ::fchmod(file, arrived.st_mode & KEPT_MODE);
    ::fsync(m_folder.Get());
    if (!ReadFileBytes(file, bytes))
        return {MoveResult::MOVED, static_cast<DWORD>(StatusOfErrno(errno))};
    return {MoveResult::MOVED, ERROR_SUCCESS};
}

// Across file systems: the bytes of the file held open since its examination
// are copied and synced first; only then is the entry removed, as a deletion
// removes it. A copy whose original stays is dropped again.
MoveResult CQuarantine::CopyIn(const paths::Entry& entry, const struct stat& info, std::string& name, FileBytes& bytes)
{
    paths::UniqueFd copy(CreateWithUniqueName(m_folder.Get(), "", "", O_WRONLY, name));
    if (!copy.Valid())
        return NotMoved(static_cast<DWORD>(StatusOfErrno(errno)));
    bool bCopied = ReadFileBytes(entry.examined->held->Get(), bytes, copy.Get()) && ::fsync(copy.Get()) == 0;
    bCopied = bCopied && ::fchmod(copy.Get(), info.st_mode & KEPT_MODE) == 0 && ::fsync(m_folder.Get()) == 0;
    int nError = errno;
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

// The manifest's line for the file now in the quarantine, synced.
bool CQuarantine::Record(const FileBytes& bytes, const struct stat& info, const std::string& name,
                         const std::string& linuxPath, const std::string& shownPath, const std::string& detection)
{
    QuarantineRecord record;
    record.name = name;
    record.path = linuxPath;
    record.shownPath = shownPath;
    record.detection = detection;
    record.size = bytes.size;
    record.sha256 = bytes.sha256;
    record.mode = info.st_mode & 07777;
    record.uid = info.st_uid;
    record.gid = info.st_gid;
    record.time = UtcNow();
    std::string line = ManifestLine(record);
    return WriteAll(m_manifest.Get(), line.data(), line.size()) && ::fsync(m_manifest.Get()) == 0;
}
