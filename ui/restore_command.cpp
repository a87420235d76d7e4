/*
 * Puts quarantined files back from the command line. RunRestore parses the options, opens the
 * quarantine folder, its manifest and any --to folder, reads the journal, and picks entries: those
 * the operands name through Named or, with no operands, every moved entry plus unfinished moves
 * whose path is free. CRestore::Restore takes each entry in turn, skips ones already restored and
 * appends a STATE_RESTORED record after a success. RestoreOne checks the quarantined copy against
 * its record, Destination opens the target folder by walking the recorded path without following
 * links, and the file is renamed without replacing anything or, across file systems, copied out by
 * CopyOut. Each failure is reported on stderr and makes the exit status 2.
 */
#include "ui/restore_command.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/unique_name.h"
#include "platform/kernel32/exact_unlink.h"
#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/unique_fd.h"
#include "ui/file_bytes.h"
#include "ui/quarantine_folder.h"
#include "ui/quarantine_journal.h"

namespace fs = std::filesystem;
using win::paths::UniqueFd;

namespace {

constexpr int EXIT_FAILED = 2;
// O_NOFOLLOW refuses a symbolic link standing at the entry's name, and O_NONBLOCK keeps the open
// from waiting on a FIFO there; the S_ISREG check in RestoreOne then rejects anything but a
// regular file.
constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Making a name in a folder needs both write and search permission, so CouldWriteIn tests each
// pair whole.
constexpr mode_t WRITE_AND_SEARCH_OWNER = S_IWUSR | S_IXUSR;
constexpr mode_t WRITE_AND_SEARCH_GROUP = S_IWGRP | S_IXGRP;
constexpr mode_t WRITE_AND_SEARCH_OTHERS = S_IWOTH | S_IXOTH;

const char* const RESTORE_USAGE =
    "Usage: orvane restore [--to FOLDER] DIR [ENTRY|PATH]...\n"
    "Puts the files that 'orvane scan --move DIR' moved to the quarantine folder DIR\n"
    "back where they were found, with their owner and mode: every file not yet put\n"
    "back, or those named, by their entry in DIR ('orvane quarantine list DIR' shows\n"
    "them) or by their original path (an operand holding a '/'; the newest entry of\n"
    "that path). A file is not put back where something else now stands, nor\n"
    "through a folder that is a symbolic link.\n"
    "\n"
    "  --to FOLDER  put the files into FOLDER, under their own names, instead: a\n"
    "               folder of yours alone, as a quarantine is\n"
    "\n"
    "Exit status: 0 all put back, 2 something was not.\n";

// Returns EXIT_FAILED so callers can return its result directly, or ignore it when the message is
// only a warning.
int Error(const std::string& message)
{
    std::fprintf(stderr, "orvane: %s\n", message.c_str());
    return EXIT_FAILED;
}

std::string Escaped(const std::string& name)
{
    return win::paths::ControlsEscaped(name);
}

// The folder that will hold path, walked from the root one name at a time,
// following no link; the last name in `name`.
UniqueFd OpenFolderOf(const std::string& path, std::string& name, std::string& error)
{
    // The walk starts at the root, so an empty or relative path from the manifest is rejected.
    if (path.empty() || path[0] != '/') {
        error = "the manifest names no absolute path";
        return UniqueFd();
    }
    // O_PATH handles are enough to anchor each openat without needing read permission on the
    // folders.
    UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 1;
    // Each pass takes the name between start and the next '/': for '/srv/a/f' it opens 'srv', then
    // 'a', and leaves start at 7, the index of 'f'.
    for (std::size_t end; (end = path.find('/', start)) != std::string::npos; start = end + 1) {
        std::string part = path.substr(start, end - start);
        // Doubled slashes give empty names, which are skipped.
        if (part.empty())
            continue;
        // '.' and '..' are refused so the walk cannot leave the folders the path names.
        if (part == "." || part == "..") {
            error = "the manifest's path goes back up";
            return UniqueFd();
        }
        // With O_NOFOLLOW and O_DIRECTORY a symbolic link fails with ELOOP or ENOTDIR, so no
        // folder along the path can redirect the restore; Reset replaces the previous handle, so
        // only the last folder stays open.
        folder.Reset(::openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.Valid()) {
            error = errno == ELOOP || errno == ENOTDIR
                        ? "its folder '" + Escaped(path.substr(0, end)) + "' is a symbolic link or no folder"
                        : "its folder '" + Escaped(path.substr(0, end)) + "': " + std::strerror(errno);
            return UniqueFd();
        }
    }
    // What follows the last '/' is the file's own name; a path ending in '/' leaves it empty and
    // is refused.
    name = path.substr(start);
    if (name.empty() || name == "." || name == "..") {
        error = "the manifest names no file";
        return UniqueFd();
    }
    return folder;
}

// Whether the user uid, whose group is gid, belongs to the group `group`.
bool InGroup(uid_t uid, gid_t gid, gid_t group)
{
    // The user's primary group matches without any lookup.
    if (gid == group)
        return true;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* pFound = nullptr;
    // A failed lookup or an unknown uid counts as not in the group.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &pFound) != 0 || pFound == nullptr)
        return false;
    std::vector<gid_t> groups(256);
    int nGroups = static_cast<int>(groups.size());
    // getgrouplist includes gid itself and writes the real count back into nGroups; when more than
    // the 256 slots are needed it returns -1 and the answer is false.
    if (::getgrouplist(entry.pw_name, gid, groups.data(), &nGroups) < 0)
        return false;
    // Trims to the count returned so unfilled slots are not searched.
    groups.resize(static_cast<std::size_t>(nGroups));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether the user uid could make a file in the folder, as the kernel judges
// its permission bits.
bool CouldWriteIn(const struct stat& folder, uid_t uid, gid_t gid)
{
    // Root creates files whatever the bits say, so it passes.
    if (uid == 0)
        return true;
    // Like the kernel, only the first class that matches is used: an owner without both bits is
    // refused even when group or others could write.
    if (folder.st_uid == uid)
        return (folder.st_mode & WRITE_AND_SEARCH_OWNER) == WRITE_AND_SEARCH_OWNER;
    if (InGroup(uid, gid, folder.st_gid))
        return (folder.st_mode & WRITE_AND_SEARCH_GROUP) == WRITE_AND_SEARCH_GROUP;
    return (folder.st_mode & WRITE_AND_SEARCH_OTHERS) == WRITE_AND_SEARCH_OTHERS;
}

// The recorded mode and, as root, owner, given to the file put back. The
// mode before the owner, which a file of another user's refuses, and again
// after it, since a change of owner drops set-user-ID bits.
void GiveRecordedOwnerAndMode(int file, const QuarantineRecord& record)
{
    ::fchmod(file, record.mode);
    // Only a root caller tries to change the owner; when fchown fails, the first fchmod stands.
    if (::geteuid() == 0 && ::fchown(file, record.uid, record.gid) == 0)
        ::fchmod(file, record.mode);
}

// Across file systems: a copy made beside the place (0600, the user's),
// synced, and linked to the name, which never replaces what stands there;
// then given its owner and mode (a file of another's could not be linked).
std::string CopyOut(int file, int folder, const std::string& name, const QuarantineRecord& record)
{
    std::string temporary;
    // The temporary file is made in the destination folder itself, so it is on the same file
    // system and linkat can give it the final name.
    UniqueFd copy(win::CreateWithUniqueName(folder, ".orvane-", ".restore", O_WRONLY, temporary));
    if (!copy.Valid())
        return std::strerror(errno);
    FileBytes bytes;
    std::string reason;
    // The copy is filled and synced before it gets its real name, so the name never appears on a
    // partly written file.
    if (!ReadFileBytes(file, bytes, copy.Get()) || ::fsync(copy.Get()) != 0) {
        reason = std::strerror(errno);
    } else if (::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) {
        reason = errno == EEXIST ? "something else stands there now" : std::strerror(errno);
    } else {
        GiveRecordedOwnerAndMode(copy.Get(), record);
    }
    ::unlinkat(folder, temporary.c_str(), 0);
    return reason;
}

// Holds three descriptors that RunRestore owns and keeps open while this object lives; m_manifest
// gets one appended record per file restored.
class CRestore {
public:
    CRestore(int quarantine, int manifest, int to) : m_quarantine(quarantine), m_manifest(manifest), m_to(to) {}

    // Puts one entry back and says so; false when it was not.
    bool Restore(const JournalEntry& entry);

private:
    std::string RestoreOne(const JournalEntry& entry, std::string& where);
    UniqueFd Destination(const QuarantineRecord& record, std::string& name, std::string& error);

    int m_quarantine;
    int m_manifest;
    int m_to;  // the --to folder, or -1
};

bool CRestore::Restore(const JournalEntry& entry)
{
    std::string path = Escaped(entry.record.path);
    // An entry already restored counts as success and is only reported, so naming it twice or
    // running again changes nothing.
    if (entry.state == STATE_RESTORED) {
        std::printf("%s: already restored\n", path.c_str());
        return true;
    }
    std::string where;
    std::string reason = RestoreOne(entry, where);
    if (!reason.empty()) {
        std::fprintf(stderr, "%s: not restored: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    // The journal is only appended to, a copy of the record with its state changed; a failed
    // append is reported, but the file is already back, so the result stays true.
    QuarantineRecord restored = entry.record;
    restored.state = STATE_RESTORED;
    if (!AppendToJournal(m_manifest, restored))
        Error(std::string("the quarantine's ") + MANIFEST_NAME + " could not record that " + path +
              " was restored: " + std::strerror(errno));
    std::printf("%s: Restored%s\n", path.c_str(), where.empty() ? "" : (" to " + Escaped(where)).c_str());
    return true;
}

// Where the file goes: its recorded folder, where as root only when its
// owner could have made it there, or the --to folder.
UniqueFd CRestore::Destination(const QuarantineRecord& record, std::string& name, std::string& error)
{
    // With --to only the last name of the recorded path is kept, so '/home/u/a.txt' goes to
    // FOLDER/a.txt; dup lets the returned UniqueFd close its own descriptor without closing m_to.
    if (m_to >= 0) {
        name = fs::path(record.path).filename().string();
        if (name.empty() || name == "." || name == "..") {
            error = "the manifest names no file";
            return UniqueFd();
        }
        return UniqueFd(::dup(m_to));
    }
    // As root, the folder's owner and bits are checked against the recorded owner, so root does
    // not place a file where that user could not have made it; a failed fstat refuses the same
    // way.
    UniqueFd folder = OpenFolderOf(record.path, name, error);
    struct stat info {};
    if (folder.Valid() && ::geteuid() == 0 &&
        (::fstat(folder.Get(), &info) != 0 || !CouldWriteIn(info, record.uid, record.gid))) {
        error = "its owner (uid " + std::to_string(record.uid) +
                ") could not have made it in its folder: put it elsewhere with --to";
        return UniqueFd();
    }
    return folder;
}

// Puts one file back; the reason it was not, or empty. `where` gets the path
// it went to when that is not its own.
std::string CRestore::RestoreOne(const JournalEntry& entry, std::string& where)
{
    const QuarantineRecord& record = entry.record;
    // A move that was given up left nothing in the quarantine to put back.
    if (entry.state == STATE_GIVEN_UP)
        return "its move was given up: the file stayed where it was, or was deleted as without --move";
    UniqueFd file(::openat(m_quarantine, record.name.c_str(), OPEN_FLAGS));
    struct stat info {};
    // An entry still in STATE_MOVING gets its own messages, since its copy may never have been
    // made.
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return entry.state == STATE_MOVING ? "its move did not finish: it never reached the quarantine"
                                           : "it is no longer in the quarantine";
    // A file changed in the quarantine, or a copy cut short while moving, is not put back.
    if (!HoldsRecordedBytes(file.Get(), record))
        return entry.state == STATE_MOVING ? "its move did not finish: its copy in the quarantine is not whole"
                                           : "its bytes in the quarantine are not those that were moved there";
    // Without root the owner cannot be changed, so the file would keep its quarantine owner; it
    // goes back only when that is already the recorded uid.
    if (::geteuid() != 0 && info.st_uid != record.uid)
        return "it would be yours, not its owner's (uid " + std::to_string(record.uid) +
               "): only root can give it back";
    std::string name, error;
    UniqueFd folder = Destination(record, name, error);
    if (!folder.Valid())
        return error;
    struct stat there {};
    // This check gives a clearer message for unfinished moves; the rename and linkat below still
    // refuse to replace anything that appears meanwhile.
    if (::fstatat(folder.Get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return entry.state == STATE_MOVING ? "its move did not finish: something stands at its path"
                                           : "something else stands there now";
    // A rename within one file system keeps the same inode, so the open descriptor still refers to
    // the restored file and its owner and mode can be set through it.
    if (win::paths::RenameWithoutReplacing(m_quarantine, record.name, folder.Get(), name) == 0) {
        GiveRecordedOwnerAndMode(file.Get(), record);
    } else if (errno == EEXIST) {
        return "something else stands there now";
    } else if (errno != EXDEV) {
        return std::strerror(errno);
    } else if (std::string reason = CopyOut(file.Get(), folder.Get(), name, record); !reason.empty()) {
        return reason;
    } else {
        ::unlinkat(m_quarantine, record.name.c_str(), 0);
    }
    if (m_to >= 0) {
        std::error_code ec;
        where = (fs::read_symlink("/proc/self/fd/" + std::to_string(m_to), ec) / name).string();
    }
    return std::string();
}

// The entries the operands name, each once, in the order given; an operand
// with a '/' is an original path, whose newest entry it names. bAllFound
// is false, and each missing one told, when one names no entry.
std::vector<const JournalEntry*> Named(const Journal& journal, const std::vector<std::string>& operands,
                                       bool& bAllFound)
{
    std::vector<const JournalEntry*> named;
    bAllFound = true;
    for (const std::string& operand : operands) {
        const JournalEntry* pFound = nullptr;
        bool bPath = operand.find('/') != std::string::npos;
        std::error_code ec;
        // A path operand is also matched after being made absolute and normal, so 'a/../b/f' run
        // from /srv matches a record of '/srv/b/f'; the operand as typed is tried too.
        std::string normal = bPath ? fs::absolute(operand, ec).lexically_normal().string() : operand;
        // The loop does not stop at a match: the last matching entry wins, which is the newest
        // when entries are in journal order.
        for (const JournalEntry& entry : journal.entries)
            if (bPath ? entry.record.path == operand || entry.record.path == normal : entry.record.name == operand)
                pFound = &entry;
        if (pFound == nullptr) {
            bAllFound = false;
            Error("'" + Escaped(operand) + "' is not in the quarantine's manifest");
        } else if (std::find(named.begin(), named.end(), pFound) == named.end()) {
            named.push_back(pFound);
        }
    }
    return named;
}

}  // namespace

int RunRestore(int argc, char** argv)
{
    std::optional<std::string> to, quarantinePath;
    std::vector<std::string> operands;
    bool bOptions = true;
    // Arguments start at index 2, past the program name and the subcommand word.
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (bOptions && (argument == "--help" || argument == "-h"))
            return std::fputs(RESTORE_USAGE, stdout) < 0 ? EXIT_FAILED : 0;
        // After '--' every argument is positional, even one starting with '-'.
        if (bOptions && argument == "--") {
            bOptions = false;
        } else if (bOptions && (argument == "--to" || argument.starts_with("--to="))) {
            // '--to FOLDER' takes the next argument and '--to=FOLDER' the text after its five
            // characters; a missing or empty folder is an error, and a repeated --to keeps the
            // last.
            to = argument == "--to" ? (i + 1 < argc ? std::optional<std::string>(argv[++i]) : std::nullopt)
                                    : argument.substr(5);
            if (!to || to->empty())
                return Error("--to needs a folder\nTry 'orvane restore --help'.");
        } else if (bOptions && argument.starts_with("-") && argument != "-") {
            return Error("unknown option '" + argument + "' for restore\nTry 'orvane restore --help'.");
        } else if (!quarantinePath) {
            quarantinePath = argument;
        } else {
            operands.push_back(argument);
        }
    }
    if (!quarantinePath)
        return Error("restore needs the quarantine folder\nTry 'orvane restore --help'.");
    std::string error;
    UniqueFd quarantine = OpenPrivateFolder(*quarantinePath, false, error);
    if (!quarantine.Valid())
        return Error(error);
    UniqueFd manifest = OpenManifest(quarantine.Get(), false, error);
    if (!manifest.Valid())
        return Error("'" + *quarantinePath + "': " + error);
    UniqueFd toFolder;
    // The --to folder is opened by the same call as the quarantine, so it must pass the same
    // checks.
    if (to && !(toFolder = OpenPrivateFolder(*to, false, error)).Valid())
        return Error("--to: " + error);
    std::optional<Journal> journal = ReadJournal(manifest.Get());
    if (!journal)
        return Error("'" + *quarantinePath + "': its " + MANIFEST_NAME + " cannot be read: " + std::strerror(errno));
    // Damaged lines only warn and leave the exit status unchanged.
    if (journal->nDamaged != 0)
        Error("'" + *quarantinePath + "': " + std::to_string(journal->nDamaged) + " line(s) of its " + MANIFEST_NAME +
              " are no record and were passed over");
    bool bAllFound = true;
    std::vector<const JournalEntry*> named = Named(*journal, operands, bAllFound);
    // Operands that named nothing already make the run fail, though the others are still restored.
    int nStatus = bAllFound ? 0 : EXIT_FAILED;
    if (operands.empty()) {
        // Every entry not yet put back, but for moves that did not finish
        // and left something standing at the file's path.
        struct stat there {};
        // lstat does not follow a link, so a symbolic link standing at the path also counts as
        // something there.
        for (const JournalEntry& entry : journal->entries)
            if (entry.state == STATE_MOVED ||
                (entry.state == STATE_MOVING && ::lstat(entry.record.path.c_str(), &there) != 0))
                named.push_back(&entry);
    }
    // -1 tells CRestore there is no --to folder.
    CRestore restore(quarantine.Get(), manifest.Get(), toFolder.Valid() ? toFolder.Get() : -1);
    int nRestored = 0;
    for (const JournalEntry* pEntry : named) {
        // The state is read before Restore, so an entry already restored counts as success but not
        // toward the total.
        bool bWasRestored = pEntry->state == STATE_RESTORED;
        if (!restore.Restore(*pEntry))
            nStatus = EXIT_FAILED;
        else if (!bWasRestored)
            nRestored++;
    }
    std::printf("Restored: %d\n", nRestored);
    // A failed flush of the report makes the run fail even when every file went back.
    return std::fflush(stdout) != 0 ? EXIT_FAILED : nStatus;
}
