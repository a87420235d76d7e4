#include "platform/machine/registry/registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"

namespace win::registry::detail {
namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view MACHINE_ROOT = u"\\Registry\\Machine";
constexpr std::u16string_view USER_ROOT = u"\\Registry\\User";

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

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
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_CANTWRITE;
    }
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

bool ReadAll(int fd, std::string& text)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

Snapshot Empty(std::u16string_view root)
{
    return {ERROR_SUCCESS, std::make_shared<const RegistryFile>(*RegistryFile::Parse({}, root))};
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
    Snapshot snapshot{ERROR_BADDB, nullptr};
    if (ReadAll(fd, text)) {
        if (auto file = RegistryFile::Parse(text, root))
            snapshot = {ERROR_SUCCESS, std::make_shared<const RegistryFile>(std::move(*file))};
    }
    std::lock_guard lock(g_cacheMutex);
    if (g_cache.size() >= CACHE_LIMIT && !g_cache.count(key))
        g_cache.clear();
    g_cache[key] = {identity, snapshot};
    return snapshot;
}

Snapshot LoadFile(const fs::path& path, std::u16string_view root)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Empty(root);
        return {errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_BADDB, nullptr};
    }
    return LoadOpenFile(fd.get(), path.native(), root);
}

fs::path HivePath(const fs::path& root, Hive hive)
{
    return root / (hive == Hive::LocalMachine ? "system.reg" : "user.reg");
}

// The machine directory, locked against the writers of other processes for
// as long as it is open.
class LockedDirectory {
public:
    explicit LockedDirectory(const fs::path& root) : m_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    LockedDirectory(const LockedDirectory&) = delete;
    LockedDirectory& operator=(const LockedDirectory&) = delete;
    ~LockedDirectory()
    {
        // Unlock before closing: a child forked meanwhile holds a copy of the descriptor.
        if (m_locked)
            ::flock(m_fd.get(), LOCK_UN);
    }
    // Opens and locks; the status of the failure otherwise.
    LONG Lock()
    {
        if (!m_fd)
            return StatusOf(errno);
        while (::flock(m_fd.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                return ERROR_LOCK_VIOLATION;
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
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned long long random = 0;
        if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        char middle[17];
        std::snprintf(middle, sizeof middle, "%016llx", random);
        name = std::string(REPLACEMENT_PREFIX) + middle + std::string(REPLACEMENT_SUFFIX);
        int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives the new file the owner, group and mode of the one it replaces; the
// mode at least when this process may not give the owner away.
void KeepOwnership(int fd, const Ownership& owner)
{
    if (::fchown(fd, owner.uid, owner.gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), owner.gid);
    ::fchmod(fd, owner.mode);
}

// Writes text as system.reg of the locked directory through a new file
// beside it: old or new, never torn.
LONG ReplaceSystemFile(int directory, const std::string& text, const Ownership& owner)
{
    RemoveStaleReplacements(directory);
    std::string temporary;
    LONG status = ERROR_SUCCESS;
    {
        FileDescriptor fd(CreateReplacement(directory, temporary));
        if (!fd)
            return StatusOf(errno);
        KeepOwnership(fd.get(), owner);
        status = RunHook(WriteStep::Created);
        std::size_t half = text.size() / 2;
        if (status == ERROR_SUCCESS && !WriteAll(fd.get(), text.data(), half))
            status = StatusOf(errno);
        if (status == ERROR_SUCCESS)
            status = RunHook(WriteStep::HalfWritten);
        if (status == ERROR_SUCCESS && !WriteAll(fd.get(), text.data() + half, text.size() - half))
            status = StatusOf(errno);
        if (status == ERROR_SUCCESS && ::fsync(fd.get()) != 0)
            status = StatusOf(errno);
    }
    if (status == ERROR_SUCCESS)
        status = RunHook(WriteStep::Synced);
    if (status == ERROR_SUCCESS && ::renameat(directory, temporary.c_str(), directory, SYSTEM_NAME) != 0)
        status = StatusOf(errno);
    if (status != ERROR_SUCCESS) {
        ::unlinkat(directory, temporary.c_str(), 0);
        return status;
    }
    RunHook(WriteStep::Renamed);
    ::fsync(directory);
    return ERROR_SUCCESS;
}

// True while a Wine server holds its lock for the machine directory `root`.
bool WineServerRunningFor(const struct stat& root)
{
    char lockPath[128];
    std::snprintf(lockPath, sizeof lockPath, "/tmp/.wine-%u/server-%llx-%llx/lock", static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(root.st_dev), static_cast<unsigned long long>(root.st_ino));
    FileDescriptor fd(::open(lockPath, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return false;
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = 1;
    if (::fcntl(fd.get(), F_OFD_GETLK, &query) != 0) {
        query = {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        query.l_len = 1;
        if (::fcntl(fd.get(), F_GETLK, &query) != 0)
            return false;
    }
    return query.l_type != F_UNLCK;
}

}  // namespace

Snapshot Load(Hive hive)
{
    return LoadFile(HivePath(machine::Root(), hive), hive == Hive::LocalMachine ? MACHINE_ROOT : USER_ROOT);
}

bool WineServerRunning(const fs::path& root)
{
    struct stat st;
    return ::stat(root.c_str(), &st) == 0 && WineServerRunningFor(st);
}

LONG Modify(const std::function<LONG(RegistryFile&)>& change)
{
    std::lock_guard writers(g_writeMutex);
    fs::path root = machine::Root();
    LockedDirectory directory(root);
    if (LONG status = directory.Lock(); status != ERROR_SUCCESS)
        return status;
    if (LONG status = RunHook(WriteStep::Locked); status != ERROR_SUCCESS)
        return status;

    struct stat rootStat;
    if (::fstat(directory.get(), &rootStat) != 0)
        return StatusOf(errno);
    if (WineServerRunningFor(rootStat))
        return ERROR_SHARING_VIOLATION;

    // A new file belongs to the machine's owner, not to whoever scans it.
    Ownership owner{rootStat.st_uid, rootStat.st_gid, 0644};
    Snapshot current;
    FileDescriptor system(::openat(directory.get(), SYSTEM_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (system) {
        struct stat st;
        if (::fstat(system.get(), &st) != 0)
            return StatusOf(errno);
        if (!S_ISREG(st.st_mode))
            return ERROR_ACCESS_DENIED;
        owner = {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
        current = LoadOpenFile(system.get(), HivePath(root, Hive::LocalMachine).native(), MACHINE_ROOT);
    } else if (errno == ENOENT) {
        current = Empty(MACHINE_ROOT);
    } else {
        return errno == ELOOP || errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_BADDB;
    }
    if (current.status != ERROR_SUCCESS)
        return current.status;
    RegistryFile file = *current.file;
    if (LONG status = change(file); status != ERROR_SUCCESS)
        return status;
    std::string text = file.Text();
    if (text == current.file->Text())
        return ERROR_SUCCESS;
    return ReplaceSystemFile(directory.get(), text, owner);
}

void SetWriteHook(std::function<LONG(WriteStep)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_writeHook = std::move(hook);
}

}  // namespace win::registry::detail
