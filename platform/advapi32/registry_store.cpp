/*
 * Keeps the registry's text files below machine::Root() in memory and writes changes back to them.
 * Load parses system.reg or user.reg into a shared, read-only RegistryFile snapshot. Snapshots are
 * cached per path and reused while the file's device, inode, size and times stay the same. Modify
 * serialises writers with a mutex and then an flock on system.reg.lock, and refuses while a Wine
 * server's lock for the root is held. It then applies the change to a copy of the current snapshot
 * and writes it back through a temporary file only when the text differs.
 */
#include "platform/advapi32/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "platform/machine/machine.h"

namespace win::registry::detail {
namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kMachineRoot = u"\\Registry\\Machine";
constexpr std::u16string_view kUserRoot = u"\\Registry\\User";

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// What identifies one version of a file: a rename or a rewrite changes it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    // Nanoseconds since the epoch: tv_sec 10 with tv_nsec 5 gives 10000000005.
    long long modified;
    // The status-change time also moves on chmod or a new link, so such changes make a cached
    // snapshot stale too.
    long long changed;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

// Failed parses are cached as well, so an unchanged damaged file is not read again.
struct CachedFile {
    FileIdentity identity;
    Snapshot snapshot;
};

std::mutex g_cacheMutex;
std::map<std::string, CachedFile> g_cache;
// When a new path would make a ninth entry, the whole cache is cleared rather than one entry
// evicted.
constexpr std::size_t kCacheLimit = 8;

std::mutex g_writeMutex;  // serialises this process's writers; the lock file serialises processes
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

// The hook is copied under its mutex and called unlocked, so a hook may itself call SetWriteHook;
// with no hook the step succeeds.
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

Snapshot LoadFile(const fs::path& path, std::u16string_view root)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // A missing file, or a path part that is no directory, reads as an empty hive and is not
        // cached.
        if (errno == ENOENT || errno == ENOTDIR)
            return Empty(root);
        return {errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_BADDB, nullptr};
    }
    // The identity comes from fstat on this descriptor, so the cache check and the read concern
    // the same file even if it is renamed meanwhile.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return {ERROR_BADDB, nullptr};
    FileIdentity identity = IdentityOf(st);
    {
        std::lock_guard lock(g_cacheMutex);
        auto it = g_cache.find(path.native());
        if (it != g_cache.end() && it->second.identity == identity)
            return it->second.snapshot;
    }
    std::string text;
    Snapshot snapshot{ERROR_BADDB, nullptr};
    if (ReadAll(fd.get(), text)) {
        if (auto file = RegistryFile::Parse(text, root))
            snapshot = {ERROR_SUCCESS, std::make_shared<const RegistryFile>(std::move(*file))};
    }
    std::lock_guard lock(g_cacheMutex);
    if (g_cache.size() >= kCacheLimit && !g_cache.count(path.native()))
        g_cache.clear();
    g_cache[path.native()] = {identity, snapshot};
    return snapshot;
}

fs::path HivePath(const fs::path& root, Hive hive)
{
    return root / (hive == Hive::LocalMachine ? "system.reg" : "user.reg");
}

// Writes text to path through a new file beside it: old or new, never torn.
LONG ReplaceFile(const fs::path& path, const std::string& text)
{
    fs::path temporary = path;
    temporary += ".new";
    // New files get 0644 and an existing file keeps its permission bits; fchmod below sets them
    // exactly, since open's mode is reduced by the umask.
    mode_t mode = 0644;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    LONG status = ERROR_SUCCESS;
    {
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
        if (!fd)
            return StatusOf(errno);
        ::fchmod(fd.get(), mode);
        // Two writes let the HalfWritten hook run with a torn temporary file: 11 bytes go as 5,
        // then 6.
        std::size_t half = text.size() / 2;
        if (!WriteAll(fd.get(), text.data(), half))
            status = StatusOf(errno);
        if (status == ERROR_SUCCESS)
            status = RunHook(WriteStep::HalfWritten);
        if (status == ERROR_SUCCESS && !WriteAll(fd.get(), text.data() + half, text.size() - half))
            status = StatusOf(errno);
        // The data reach the disk before the rename, so a crash after it does not leave the new
        // name with unwritten data.
        if (status == ERROR_SUCCESS && ::fsync(fd.get()) != 0)
            status = StatusOf(errno);
    }
    if (status == ERROR_SUCCESS)
        status = RunHook(WriteStep::Synced);
    // rename replaces path in one step; on any failure the temporary file is removed and path is
    // left as it was.
    if (status == ERROR_SUCCESS && ::rename(temporary.c_str(), path.c_str()) != 0)
        status = StatusOf(errno);
    if (status != ERROR_SUCCESS) {
        ::unlink(temporary.c_str());
        return status;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored, the data
    // being written already.
    FileDescriptor directory(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory)
        ::fsync(directory.get());
    return ERROR_SUCCESS;
}

}  // namespace

Snapshot Load(Hive hive)
{
    return LoadFile(HivePath(machine::Root(), hive), hive == Hive::LocalMachine ? kMachineRoot : kUserRoot);
}

bool WineServerRunning(const fs::path& root)
{
    struct stat st;
    if (::stat(root.c_str(), &st) != 0)
        return false;
    char lockPath[128];
    // The folder is named from the user id and the root's device and inode in hex: uid 1000,
    // device 0x803, inode 0x1a2 give /tmp/.wine-1000/server-803-1a2/lock.
    std::snprintf(lockPath, sizeof lockPath, "/tmp/.wine-%u/server-%llx-%llx/lock", static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    FileDescriptor fd(::open(lockPath, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return false;
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = 1;
    // Asks which lock would block a write lock on byte 0; F_OFD_GETLK is tried first and F_GETLK
    // when it fails, and any failure counts as no server.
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

LONG Modify(const std::function<LONG(RegistryFile&)>& change)
{
    // The lock is taken before the server check and the load, so the text read is one no other
    // writer can change before ReplaceFile.
    std::lock_guard writers(g_writeMutex);
    fs::path root = machine::Root();
    fs::path path = HivePath(root, Hive::LocalMachine);
    fs::path lockPath = path;
    lockPath += ".lock";
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock)
        return StatusOf(errno);
    // Waits without limit, retrying after signals; the lock is released when `lock` closes at
    // return.
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return ERROR_LOCK_VIOLATION;

    if (WineServerRunning(root))
        return ERROR_ACCESS_DENIED;
    Snapshot current = LoadFile(path, kMachineRoot);
    if (current.status != ERROR_SUCCESS)
        return current.status;
    // The snapshot is shared with the cache and with readers, so the change works on a copy.
    RegistryFile file = *current.file;
    if (LONG status = change(file); status != ERROR_SUCCESS)
        return status;
    std::string text = file.Text();
    // An unchanged text is not rewritten, which also keeps the file's identity and so every cached
    // snapshot valid.
    if (text == current.file->Text())
        return ERROR_SUCCESS;
    return ReplaceFile(path, text);
}

void SetWriteHook(std::function<LONG(WriteStep)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_writeHook = std::move(hook);
}

}  // namespace win::registry::detail
