#include "ui/restore_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/unique_name.h"
#include "platform/kernel32/unique_fd.h"
#include "ui/file_bytes.h"
#include "ui/quarantine_manifest.h"

using win::paths::UniqueFd;

namespace {

constexpr int EXIT_FAILED = 2;
constexpr off_t MANIFEST_LIMIT = 256 << 20;
constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

const char* const RESTORE_USAGE =
    "Usage: orvane restore DIR [NAME]...\n"
    "Puts the files that 'orvane scan --move DIR' moved to the quarantine folder DIR\n"
    "back where they were found, with their owner and mode: every file, or those of\n"
    "the NAMEs given (their names in DIR). A file is not put back where something\n"
    "else now stands, nor through a folder that is a symbolic link.\n"
    "\n"
    "Exit status: 0 all put back, 2 something was not.\n";

struct ManifestEntry {
    std::string text;  // as it stands, newline included
    std::optional<QuarantineRecord> record;
    bool bRestored = false;
};

int Error(const std::string& message)
{
    std::fprintf(stderr, "orvane: %s\n", message.c_str());
    return EXIT_FAILED;
}

// The quarantine folder, which must be the user's own and closed to others,
// since its manifest says where files are written.
UniqueFd OpenQuarantine(const std::string& path, std::string& error)
{
    UniqueFd folder(::open(path.c_str(), OPEN_FLAGS | O_DIRECTORY));
    struct stat info {};
    if (!folder.Valid())
        error = "'" + path + "' cannot be opened: " + std::strerror(errno);
    else if (::fstat(folder.Get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        error = "'" + path + "' is no quarantine of yours: it belongs to another user or others may write in it";
    else
        return folder;
    return UniqueFd();
}

std::optional<std::vector<ManifestEntry>> ReadManifest(int folder, std::string& error)
{
    UniqueFd manifest(::openat(folder, MANIFEST_NAME, OPEN_FLAGS));
    struct stat info {};
    if (!manifest.Valid() || ::fstat(manifest.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > MANIFEST_LIMIT) {
        error = std::string("its ") + MANIFEST_NAME + " cannot be read: " +
                (!manifest.Valid() ? std::strerror(errno) : "it is not a regular file of at most 256 MiB");
        return std::nullopt;
    }
    std::string text;
    char block[65536];
    for (ssize_t got; (got = ::read(manifest.Get(), block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || text.size() > static_cast<std::size_t>(MANIFEST_LIMIT)) {
            error = std::string("its ") + MANIFEST_NAME + " cannot be read: " + std::strerror(got < 0 ? errno : EFBIG);
            return std::nullopt;
        }
        text.append(block, static_cast<std::size_t>(got));
    }
    std::vector<ManifestEntry> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        ManifestEntry line{text.substr(start, end - start), std::nullopt, false};
        line.record = ParseManifestLine(line.text);
        lines.push_back(std::move(line));
        start = end;
    }
    return lines;
}

// The manifest without the lines of the files put back, written beside the
// old one and renamed over it.
bool RewriteManifest(int folder, const std::vector<ManifestEntry>& lines)
{
    std::string name;
    UniqueFd written(win::CreateWithUniqueName(folder, ".manifest-", ".new", O_WRONLY, name));
    std::string text;
    for (const ManifestEntry& line : lines)
        if (!line.bRestored)
            text += line.text;
    bool bWritten = written.Valid() && WriteAll(written.Get(), text.data(), text.size()) &&
                    ::fsync(written.Get()) == 0 && ::renameat(folder, name.c_str(), folder, MANIFEST_NAME) == 0;
    if (!bWritten && written.Valid())
        ::unlinkat(folder, name.c_str(), 0);
    return bWritten;
}

// The folder that will hold path, walked from the root one name at a time,
// following no link; the last name in `name`.
UniqueFd OpenFolderOf(const std::string& path, std::string& name, std::string& error)
{
    if (path.empty() || path[0] != '/') {
        error = "the manifest names no absolute path";
        return UniqueFd();
    }
    UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 1;
    for (std::size_t end; (end = path.find('/', start)) != std::string::npos; start = end + 1) {
        std::string part = path.substr(start, end - start);
        if (part.empty())
            continue;
        if (part == "." || part == "..") {
            error = "the manifest's path goes back up";
            return UniqueFd();
        }
        folder.Reset(::openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.Valid()) {
            error = errno == ELOOP || errno == ENOTDIR
                        ? "its folder '" + path.substr(0, end) + "' is a symbolic link or no folder"
                        : "its folder '" + path.substr(0, end) + "': " + std::strerror(errno);
            return UniqueFd();
        }
    }
    name = path.substr(start);
    if (name.empty() || name == "." || name == "..")
        error = "the manifest names no file";
    return name.empty() || name == "." || name == ".." ? UniqueFd() : std::move(folder);
}

// Across file systems: a copy made beside the place, synced, and linked to
// the name, which never replaces what stands there.
std::string CopyOut(int file, int folder, const std::string& name)
{
    std::string temporary;
    UniqueFd copy(win::CreateWithUniqueName(folder, ".orvane-", ".restore", O_WRONLY, temporary));
    if (!copy.Valid())
        return std::strerror(errno);
    FileBytes bytes;
    std::string reason;
    if (!ReadFileBytes(file, bytes, copy.Get()) || ::fsync(copy.Get()) != 0)
        reason = std::strerror(errno);
    else if (::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0)
        reason = errno == EEXIST ? "something else stands there now" : std::strerror(errno);
    ::unlinkat(folder, temporary.c_str(), 0);
    return reason;
}

// Puts one file back; the reason it was not, or empty.
std::string RestoreOne(int quarantine, const QuarantineRecord& record)
{
    UniqueFd file(::openat(quarantine, record.name.c_str(), OPEN_FLAGS));
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return "it is no longer in the quarantine";
    FileBytes bytes;
    if (!ReadFileBytes(file.Get(), bytes) || bytes.sha256 != record.sha256)
        return "its bytes in the quarantine are not those that were moved there";
    std::string name, error;
    UniqueFd folder = OpenFolderOf(record.path, name, error);
    if (!folder.Valid())
        return error;
    struct stat there {};
    if (::fstatat(folder.Get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return "something else stands there now";
    bool bCopied = false;
    if (::renameat2(quarantine, record.name.c_str(), folder.Get(), name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return "something else stands there now";
        if (errno != EXDEV)
            return std::strerror(errno);
        if (std::string reason = CopyOut(file.Get(), folder.Get(), name); !reason.empty())
            return reason;
        bCopied = true;
    }
    UniqueFd restored(bCopied ? ::openat(folder.Get(), name.c_str(), OPEN_FLAGS) : ::dup(file.Get()));
    // The mode before the owner, which a file of another user's refuses, and
    // again after it, since a change of owner drops set-user-ID bits.
    if (restored.Valid()) {
        ::fchmod(restored.Get(), record.mode);
        if (::geteuid() == 0 && ::fchown(restored.Get(), record.uid, record.gid) == 0)
            ::fchmod(restored.Get(), record.mode);
    }
    if (bCopied)
        ::unlinkat(quarantine, record.name.c_str(), 0);
    return std::string();
}

}  // namespace

int RunRestore(int argc, char** argv)
{
    if (argc < 3)
        return Error("restore needs the quarantine folder\nTry 'orvane restore --help'.");
    std::string first = argv[2];
    if (first == "--help" || first == "-h")
        return std::fputs(RESTORE_USAGE, stdout) < 0 ? EXIT_FAILED : 0;
    std::string error;
    UniqueFd quarantine = OpenQuarantine(first, error);
    std::optional<std::vector<ManifestEntry>> lines =
        quarantine.Valid() ? ReadManifest(quarantine.Get(), error) : std::nullopt;
    if (!lines)
        return Error(quarantine.Valid() ? "'" + first + "': " + error : error);
    std::set<std::string> wanted(argv + 3, argv + argc);
    int nStatus = 0;
    for (const std::string& name : wanted) {
        bool bListed = false;
        for (const ManifestEntry& line : *lines)
            bListed = bListed || (line.record && line.record->name == name);
        if (!bListed)
            nStatus = Error("'" + name + "' is not in the quarantine's manifest");
    }
    int nRestored = 0;
    for (ManifestEntry& line : *lines) {
        if (!line.record || (!wanted.empty() && !wanted.contains(line.record->name)))
            continue;
        std::string reason = RestoreOne(quarantine.Get(), *line.record);
        if (reason.empty()) {
            line.bRestored = true;
            nRestored++;
            std::printf("%s: Restored\n", line.record->path.c_str());
        } else {
            std::fprintf(stderr, "%s: not restored: %s\n", line.record->path.c_str(), reason.c_str());
            nStatus = EXIT_FAILED;
        }
    }
    if (nRestored != 0 && !RewriteManifest(quarantine.Get(), *lines))
        nStatus = Error(std::string("the quarantine's ") + MANIFEST_NAME +
                        " could not be rewritten: " + std::strerror(errno));
    std::printf("Restored: %d\n", nRestored);
    return std::fflush(stdout) != 0 ? EXIT_FAILED : nStatus;
}
