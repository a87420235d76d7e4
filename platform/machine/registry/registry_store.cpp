#include "platform/machine/registry/registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/bounded_lock.h"
#include "platform/base/errno_status.h"
#include "platform/base/failure_safe.h"
#include "platform/base/registry_limit.h"
#include "platform/base/replace_exactly.h"
#include "platform/base/unique_name.h"
#include "platform/machine/machine.h"
#include "platform/machine/registry/file_descriptor.h"
#include "platform/machine/registry/wine_server.h"

namespace win::registry::detail {

namespace {

constexpr std::u16string_view MACHINE_ROOT = u"\\Registry\\Machine";
constexpr std::u16string_view USER_ROOT = u"\\Registry\\User";

// What identifies one version of a file: a rename or a rewrite changes it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    long long modified;
    long long changed;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

struct CachedFile {
    FileIdentity identity;
    Snapshot snapshot;
};

std::mutex g_cacheMutex;
std::map<std::string, CachedFile> g_cache;
constexpr std::size_t CACHE_LIMIT = 8;

constexpr const char* SYSTEM_NAME = "system.reg";
constexpr std::string_view REPLACEMENT_PREFIX = "system.reg.";
constexpr std::string_view REPLACEMENT_SUFFIX = ".new";

std::mutex g_writeMutex;  // serialises this process's writers; flock on the machine directory serialises processes
std::mutex g_hookMutex;
std::function<LONG(WriteStep)> g_writeHook;

LONG StatusOf(int error)
{
    return StatusOfErrno(error, ERROR_CANTWRITE);
}

LONG RunHook(WriteStep step)
{
    std::function<LONG(WriteStep)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_writeHook;
    }
    return hook ? hook(step) : ERROR_SUCCESS;
}

// Reads the whole of a regular file of at most MAX_REGISTRY_FILE_SIZE bytes
// into a text reserved at its size, stopping at the limit when it grows.
LONG ReadRegularFile(int fd, const struct stat& st, std::string& text)
{
    if (!S_ISREG(st.st_mode))
        return ERROR_BAD_FILE_TYPE;
    if (st.st_size > static_cast<off_t>(MAX_REGISTRY_FILE_SIZE))
        return ERROR_FILE_TOO_LARGE;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ERROR_BADDB;
        if (got == 0)
            return ERROR_SUCCESS;
        if (text.size() + static_cast<std::size_t>(got) > MAX_REGISTRY_FILE_SIZE)
            return ERROR_FILE_TOO_LARGE;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The status of a failed open of a registry file.
// Registry files are opened without following a link: one is no regular file.
LONG OpenStatus(int error)
{
    return error == ELOOP ? ERROR_BAD_FILE_TYPE : StatusOfErrno(error, ERROR_BADDB);
}

// A 64-bit FNV-1a hash of a text handed over piece by piece, to tell whether
// a change left the file's text as it was without keeping both texts.
class TextHash {
public:
    void Add(std::string_view piece)
    {
        for (char c : piece)
            m_value = (m_value ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        m_size += piece.size();
    }
    bool operator==(const TextHash&) const = default;

private:
    unsigned long long m_value = 0xcbf29ce484222325ULL;
    std::size_t m_size = 0;
};

Snapshot Empty(std::u16string_view root)
{
    return {ERROR_SUCCESS, std::make_shared<const RegistryFile>(*RegistryFile::Parse(std::string(), root))};
}

// The snapshot of the open file `fd`, cached under `key` while the file stays the same.
Snapshot LoadOpenFile(int fd, const std::string& key, std::u16string_view root)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {ERROR_BADDB, nullptr};
    FileIdentity identity = IdentityOf(st);
    {
        std::lock_guard lock(g_cacheMutex);
        auto it = g_cache.find(key);
        if (it != g_cache.end() && it->second.identity == identity)
            return it->second.snapshot;
    }
    std::string text;
    Snapshot snapshot{ReadRegularFile(fd, st, text), nullptr};
    if (snapshot.status == ERROR_SUCCESS) {
        if (auto file = RegistryFile::Parse(std::move(text), root))
            snapshot.file = std::make_shared<const RegistryFile>(std::move(*file));
        else
            snapshot.status = ERROR_BADDB;
    }
    std::lock_guard lock(g_cacheMutex);
    if (g_cache.size() >= CACHE_LIMIT && !g_cache.count(key))
        g_cache.clear();
    g_cache[key] = {identity, snapshot};
    return snapshot;
}

const char* HiveName(Hive hive)
{
    return hive == Hive::LocalMachine ? SYSTEM_NAME : "user.reg";
}

// What a hive's snapshot is cached under: the machine folder's identity and the file's name.
std::string HiveCacheKey(const machine::OpenRoot& machineRoot, Hive hive)
{
    return std::to_string(machineRoot.device) + ":" + std::to_string(machineRoot.inode) + "/" + HiveName(hive);
}

// A hive's file, opened in the machine folder opened at the start: never
// through a link, and never waiting on a FIFO.
Snapshot LoadHive(Hive hive)
{
    std::u16string_view root = hive == Hive::LocalMachine ? MACHINE_ROOT : USER_ROOT;
    std::shared_ptr<const machine::Machine> inUse = machine::InUse();
    if (inUse->RegistryKept() != machine::Machine::Registry::WINE_FILES)
        return Empty(root);  // a folder's own files are never Wine's registry
    const machine::OpenRoot& machineRoot = inUse->Folder();
    if (machineRoot.fd < 0)
        return machineRoot.error == ENOENT ? Empty(root) : Snapshot{OpenStatus(machineRoot.error), nullptr};
    FileDescriptor fd(::openat(machineRoot.fd, HiveName(hive), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT ? Empty(root) : Snapshot{OpenStatus(errno), nullptr};
    return LoadOpenFile(fd.get(), HiveCacheKey(machineRoot, hive), root);
}

// The machine directory, locked against the writers of other processes for
// as long as it is open.
class LockedDirectory {
public:
    explicit LockedDirectory(int machineFd) : m_fd(::openat(machineFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    LockedDirectory(const LockedDirectory&) = delete;
    LockedDirectory& operator=(const LockedDirectory&) = delete;
    ~LockedDirectory()
    {
        // Unlock before closing: a child forked meanwhile holds a copy of the descriptor.
        if (m_locked)
            ::flock(m_fd.get(), LOCK_UN);
    }
    // Opens and locks, waiting a few seconds at most for another holder;
    // ERROR_LOCK_VIOLATION when it kept the lock, the status of the failure
    // otherwise.
    LONG Lock()
    {
        if (!m_fd)
            return StatusOf(errno);
        if (!LockWithin(m_fd.get()))
            return errno == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : StatusOf(errno);
        m_locked = true;
        return ERROR_SUCCESS;
    }
    int get() const { return m_fd.get(); }

private:
    FileDescriptor m_fd;
    bool m_locked = false;
};

// What a replacement must keep of the file it replaces.
struct Ownership {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

// True for a name that only our replacement files carry: system.reg.<hex>.new.
bool IsReplacementName(std::string_view name)
{
    if (!name.starts_with(REPLACEMENT_PREFIX) || !name.ends_with(REPLACEMENT_SUFFIX))
        return false;
    name.remove_prefix(REPLACEMENT_PREFIX.size());
    name.remove_suffix(REPLACEMENT_SUFFIX.size());
    return !name.empty() && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes the replacement files of writers that died before their rename.
// Called under the lock, so no living writer owns one. unlinkat removes a
// link itself, never what it points at.
void RemoveStaleReplacements(int directory)
{
    int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir))
        if (IsReplacementName(entry->d_name))
            ::unlinkat(directory, entry->d_name, 0);
    ::closedir(dir);
}

// Creates a new, empty file of a name no other file has; -1 with errno set
// when none can be made.
int CreateReplacement(int directory, std::string& name)
{
    return CreateWithUniqueName(directory, std::string(REPLACEMENT_PREFIX), std::string(REPLACEMENT_SUFFIX), O_WRONLY,
                                name);
}

// Gives the new file the owner, group and mode of the one it replaces; the
// mode at least when this process may not give the owner away.
void KeepOwnership(int fd, const Ownership& owner)
{
    if (::fchown(fd, owner.uid, owner.gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), owner.gid);
    ::fchmod(fd, owner.mode);
}

// Writes pieces of text to a descriptor through a buffer, and runs the
// HalfWritten hook once half of `total` bytes went out.
class HookedWriter {
public:
    HookedWriter(int fd, std::size_t total) : m_fd(fd), m_half(total / 2) { m_buffer.reserve(BUFFER_SIZE); }
    bool Write(std::string_view piece)
    {
        while (!piece.empty() && m_status == ERROR_SUCCESS) {
            std::size_t take = piece.size();
            if (!m_halfReached)
                take = std::min(take, m_half - m_written);
            m_buffer.append(piece.substr(0, take));
            m_written += take;
            piece.remove_prefix(take);
            if (!m_halfReached && m_written == m_half) {
                m_halfReached = true;
                if (Flush())
                    m_status = RunHook(WriteStep::HalfWritten);
            } else if (m_buffer.size() >= BUFFER_SIZE) {
                Flush();
            }
        }
        return m_status == ERROR_SUCCESS;
    }
    // Writes what is left; the status of the whole write.
    LONG Finish()
    {
        if (m_status == ERROR_SUCCESS && !m_halfReached) {
            m_halfReached = true;
            if (Flush())
                m_status = RunHook(WriteStep::HalfWritten);
        }
        if (m_status == ERROR_SUCCESS)
            Flush();
        return m_status;
    }

private:
    static constexpr std::size_t BUFFER_SIZE = 1 << 16;

    bool Flush()
    {
        if (!WriteAll(m_fd, m_buffer.data(), m_buffer.size()))
            m_status = StatusOf(errno);
        m_buffer.clear();
        return m_status == ERROR_SUCCESS;
    }

    int m_fd;
    std::size_t m_half;
    std::size_t m_written = 0;
    bool m_halfReached = false;
    std::string m_buffer;
    LONG m_status = ERROR_SUCCESS;
};

// The machine's system.reg as it was read for a change: parsed, held open
// (when there was one), with the hash of its text and what a replacement
// must keep of it.
struct HeldSystemFile {
    LONG status = ERROR_SUCCESS;
    std::shared_ptr<RegistryFile> file;
    FileDescriptor fd;    // the file read; none when there was no file
    struct stat read {};  // as it was read
    TextHash hash;
    Ownership owner{};
};

// Reads system.reg of the machine folder `directory`, holding it open. A
// missing file is an empty hive, which a write creates with `folderOwner`.
HeldSystemFile ReadSystemFile(int directory, const Ownership& folderOwner)
{
    HeldSystemFile held;
    held.owner = folderOwner;
    held.fd = FileDescriptor(::openat(directory, SYSTEM_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::string text;
    if (held.fd) {
        if (::fstat(held.fd.get(), &held.read) != 0) {
            held.status = StatusOf(errno);
            return held;
        }
        held.owner = {held.read.st_uid, held.read.st_gid, static_cast<mode_t>(held.read.st_mode & 07777)};
        if ((held.status = ReadRegularFile(held.fd.get(), held.read, text)) != ERROR_SUCCESS)
            return held;
    } else if (errno != ENOENT) {
        held.status = OpenStatus(errno);
        return held;
    }
    held.hash.Add(text);
    if (auto file = RegistryFile::Parse(std::move(text), MACHINE_ROOT))
        held.file = std::make_shared<RegistryFile>(std::move(*file));
    else
        held.status = ERROR_BADDB;
    return held;
}

// Puts the new file `temporary` in place of the one held, when the name
// still names that very file as it was read, or still names nothing when
// there was none: ERROR_FILE_INVALID otherwise, with the new file removed.
LONG PutInPlace(int directory, const std::string& temporary, const HeldSystemFile& held, const struct stat& created)
{
    if (!held.fd) {
        if (::renameat2(directory, temporary.c_str(), directory, SYSTEM_NAME, RENAME_NOREPLACE) == 0)
            return ERROR_SUCCESS;
        LONG status = errno == EEXIST ? ERROR_FILE_INVALID : StatusOf(errno);
        ::unlinkat(directory, temporary.c_str(), 0);
        return status;
    }
    switch (ReplaceExactly(directory, temporary, SYSTEM_NAME, held.fd.get(), held.read, created)) {
    case Replacement::Done:
        return ERROR_SUCCESS;
    case Replacement::Changed:
        return ERROR_FILE_INVALID;
    case Replacement::Failed:
        break;
    }
    return StatusOf(errno);
}

// Writes the held file's text as system.reg of the locked directory through
// a new file beside it: old or new, never torn. The text is never built
// whole. On success the new file is the one held.
LONG ReplaceSystemFile(int directory, HeldSystemFile& held)
{
    RemoveStaleReplacements(directory);
    std::size_t total = 0;
    held.file->WriteText([&](std::string_view piece) {
        total += piece.size();
        return true;
    });
    std::string temporary;
    FileDescriptor fd(CreateReplacement(directory, temporary));
    if (!fd)
        return StatusOf(errno);
    KeepOwnership(fd.get(), held.owner);
    LONG status = RunHook(WriteStep::Created);
    if (status == ERROR_SUCCESS) {
        HookedWriter writer(fd.get(), total);
        held.file->WriteText([&](std::string_view piece) { return writer.Write(piece); });
        status = writer.Finish();
    }
    if (status == ERROR_SUCCESS && ::fsync(fd.get()) != 0)
        status = StatusOf(errno);
    if (status == ERROR_SUCCESS)
        status = RunHook(WriteStep::Synced);
    struct stat created {};
    if (status == ERROR_SUCCESS && ::fstat(fd.get(), &created) != 0)
        status = StatusOf(errno);
    if (status != ERROR_SUCCESS) {
        ::unlinkat(directory, temporary.c_str(), 0);
        return status;
    }
    if ((status = PutInPlace(directory, temporary, held, created)) != ERROR_SUCCESS)
        return status;
    RunHook(WriteStep::Renamed);
    ::fsync(directory);
    held.fd = std::move(fd);
    held.read = created;
    return ERROR_SUCCESS;
}

// Locks the machine folder for a write: refused while a Wine server runs
// for the machine.
LONG LockForWrite(LockedDirectory& directory)
{
    if (LONG status = directory.Lock(); status != ERROR_SUCCESS)
        return status;
    if (LONG status = RunHook(WriteStep::Locked); status != ERROR_SUCCESS)
        return status;
    if (WineServerRunningIn(directory.get()))
        return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

// Writes the held system.reg into the locked directory when its text
// changed; refused when the file on disk is no longer the one held.
LONG WriteLocked(int directory, HeldSystemFile& held)
{
    TextHash changed;
    held.file->WriteText([&](std::string_view piece) {
        changed.Add(piece);
        return true;
    });
    if (changed == held.hash)
        return ERROR_SUCCESS;
    LONG status = ReplaceSystemFile(directory, held);
    if (status == ERROR_SUCCESS)
        held.hash = changed;
    return status;
}

// Why HKEY_LOCAL_MACHINE's file cannot be had on this machine; ERROR_SUCCESS
// when it can.
LONG MachineRefusal(const machine::Machine& opened)
{
    if (opened.RegistryKept() != machine::Machine::Registry::WINE_FILES)
        return ERROR_ACCESS_DENIED;
    const machine::OpenRoot& root = opened.Folder();
    if (root.fd < 0)
        return root.error == ENOENT ? ERROR_PATH_NOT_FOUND : OpenStatus(root.error);
    return ERROR_SUCCESS;
}

// The copies of the registry files that a reading holds, each read at its
// first use.
struct ReadingState {
    int depth = 0;
    bool userLoaded = false;
    Snapshot user;
    bool systemLoaded = false;
    HeldSystemFile system;
};

std::mutex g_readingMutex;
ReadingState g_reading;

// HKEY_LOCAL_MACHINE's copy of the reading, read at its first use; the
// caller holds g_readingMutex.
HeldSystemFile& SystemCopy()
{
    if (g_reading.systemLoaded)
        return g_reading.system;
    g_reading.systemLoaded = true;
    std::shared_ptr<const machine::Machine> inUse = machine::InUse();
    g_reading.system = {};
    if (LONG refusal = MachineRefusal(*inUse); refusal != ERROR_SUCCESS) {
        g_reading.system.status = refusal;
        return g_reading.system;
    }
    int rootFd = inUse->Folder().fd;
    struct stat folder {};
    if (::fstat(rootFd, &folder) != 0)
        g_reading.system.status = StatusOf(errno);
    else
        g_reading.system = ReadSystemFile(rootFd, {folder.st_uid, folder.st_gid, 0644});
    return g_reading.system;
}

// What readers see of a held file: an empty hive where the machine has no
// registry of its own.
Snapshot SnapshotOf(const HeldSystemFile& held)
{
    bool bNoFiles = machine::InUse()->RegistryKept() != machine::Machine::Registry::WINE_FILES;
    if (held.status == ERROR_PATH_NOT_FOUND || (held.status == ERROR_ACCESS_DENIED && bNoFiles))
        return Empty(MACHINE_ROOT);
    return {held.status, held.status == ERROR_SUCCESS ? held.file : nullptr};
}

}  // namespace

Snapshot Load(Hive hive)
{
    return OrOutOfMemory(Snapshot{ERROR_NOT_ENOUGH_MEMORY, nullptr}, [&] {
        std::lock_guard lock(g_readingMutex);
        if (g_reading.depth == 0)
            return LoadHive(hive);
        if (hive == Hive::LocalMachine)
            return SnapshotOf(SystemCopy());
        if (!g_reading.userLoaded) {
            g_reading.user = LoadHive(hive);
            g_reading.userLoaded = true;
        }
        return g_reading.user;
    });
}

LONG Modify(const std::function<LONG(RegistryFile&)>& change)
{
    return OrOutOfMemory(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
        std::lock_guard writers(g_writeMutex);
        std::shared_ptr<const machine::Machine> inUse = machine::InUse();
        if (LONG refusal = MachineRefusal(*inUse); refusal != ERROR_SUCCESS)
            return refusal;
        {
            std::lock_guard lock(g_readingMutex);
            if (g_reading.depth > 0) {
                HeldSystemFile& held = SystemCopy();
                if (held.status != ERROR_SUCCESS)
                    return held.status;
                // Readers keep the copy they were handed; this one changes a copy of its own.
                if (held.file.use_count() > 1)
                    held.file = std::make_shared<RegistryFile>(*held.file);
                return change(*held.file);
            }
        }
        // The change works on a copy of its own, read afresh under the lock:
        // the cached one of the readers is let go of first, so that one copy
        // is held at most.
        {
            std::lock_guard cache(g_cacheMutex);
            g_cache.erase(HiveCacheKey(inUse->Folder(), Hive::LocalMachine));
        }
        LockedDirectory directory(inUse->Folder().fd);
        if (LONG status = LockForWrite(directory); status != ERROR_SUCCESS)
            return status;
        struct stat folder {};
        if (::fstat(directory.get(), &folder) != 0)
            return StatusOf(errno);
        // A new file belongs to the machine's owner, not to whoever scans it.
        HeldSystemFile held = ReadSystemFile(directory.get(), {folder.st_uid, folder.st_gid, 0644});
        if (held.status != ERROR_SUCCESS)
            return held.status;
        if (LONG status = change(*held.file); status != ERROR_SUCCESS)
            return status;
        return WriteLocked(directory.get(), held);
    });
}

LONG Flush()
{
    return OrOutOfMemory(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
        std::lock_guard writers(g_writeMutex);
        std::lock_guard lock(g_readingMutex);
        if (g_reading.depth == 0 || !g_reading.systemLoaded || g_reading.system.status != ERROR_SUCCESS)
            return ERROR_SUCCESS;
        std::shared_ptr<const machine::Machine> inUse = machine::InUse();
        LockedDirectory directory(inUse->Folder().fd);
        LONG status = LockForWrite(directory);
        if (status == ERROR_SUCCESS)
            status = WriteLocked(directory.get(), g_reading.system);
        if (status != ERROR_SUCCESS)
            g_reading.systemLoaded = false;  // nothing unwritten stays: the next use reads the file again
        return status;
    });
}

void BeginReading()
{
    std::lock_guard lock(g_readingMutex);
    g_reading.depth++;
}

void EndReading()
{
    std::lock_guard lock(g_readingMutex);
    if (--g_reading.depth == 0)
        g_reading = {};
}

void SetWriteHook(std::function<LONG(WriteStep)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_writeHook = std::move(hook);
}

}  // namespace win::registry::detail
