#include "platform/machine/hive/nt_hive.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/base/bounded_lock.h"
#include "platform/base/failure_safe.h"
#include "platform/machine/hive/hive_file.h"
#include "platform/machine/hive/hive_replace.h"
#include "platform/machine/hive/nt_hive_edit.h"
#include "platform/machine/hive/utf16.h"

namespace win::hive {

namespace {

using detail::DigestEntry;
using detail::FileDescriptor;
using detail::HiveCopy;
using detail::HiveValue;
using detail::NtHive;

// A hive file read once, and the changes made to it since it was read or
// last written.
struct LoadedHive {
    int folderFd = -1;
    std::string fileName;
    LONG status = ERROR_SUCCESS;
    HiveCopy copy;
    NtHive hive;
    std::vector<DigestEntry> original;  // every key and value as read, taken at the first change
    // What each change took out of it and put in, in their order.
    std::vector<std::pair<std::vector<DigestEntry>, std::vector<DigestEntry>>> changes;
};

void Load(LoadedHive& loaded, int folderFd, const std::string& fileName)
{
    loaded.folderFd = folderFd;
    loaded.fileName = fileName;
    loaded.copy = detail::CopyHive(folderFd, fileName);
    loaded.status = loaded.copy.status;
    if (loaded.status == ERROR_SUCCESS)
        loaded.status = loaded.hive.OpenToChange(loaded.copy.memory.get());
    loaded.copy.memory = FileDescriptor();  // hivex holds a copy of its own now
}

// The folder, locked against the writers of other processes while it is open.
class LockedFolder {
public:
    explicit LockedFolder(int folderFd) : m_fd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~LockedFolder()
    {
        // Unlock before closing: a child forked meanwhile holds a copy of the descriptor.
        if (m_locked)
            ::flock(m_fd.get(), LOCK_UN);
    }
    // Waits a few seconds at most for another holder: ERROR_LOCK_VIOLATION
    // when it kept the lock.
    LONG Lock()
    {
        if (!m_fd)
            return detail::ReadStatus(errno);
        if (!LockWithin(m_fd.get()))
            return errno == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : detail::ReadStatus(errno);
        m_locked = true;
        return ERROR_SUCCESS;
    }

private:
    FileDescriptor m_fd;
    bool m_locked = false;
};

// Makes the original's keys and values those expected after exactly the
// changes made.
void ApplyChanges(LoadedHive& loaded)
{
    std::vector<DigestEntry>& expected = loaded.original;
    for (const auto& [removed, added] : loaded.changes) {
        for (const DigestEntry& entry : removed)
            if (auto at = std::lower_bound(expected.begin(), expected.end(), entry);
                at != expected.end() && *at == entry)
                expected.erase(at);
        for (const DigestEntry& entry : added)
            expected.insert(std::upper_bound(expected.begin(), expected.end(), entry), entry);
    }
    loaded.changes.clear();
}

// Writes the changed hive in place of the file read, as one transaction:
// the whole hive into a new memory file, read back through hivex and
// compared with the original, where every key and value must be as it was
// but for exactly the changes made (ERROR_CANTREAD otherwise); only then
// put in place of the file, while that is still the file read. The hive in
// hand is let go while what was written is read back, so that no more than
// one copy is in memory at a time, and is then the one written; after a
// failure it is no longer of use.
LONG Commit(LoadedHive& loaded)
{
    LockedFolder folder(loaded.folderFd);
    if (LONG status = folder.Lock(); status != ERROR_SUCCESS)
        return status;
    FileDescriptor content;
    if (LONG status = loaded.hive.Commit(content); status != ERROR_SUCCESS)
        return status;
    loaded.hive.Close();
    loaded.status = ERROR_CANTREAD;
    ApplyChanges(loaded);
    {
        std::vector<DigestEntry> written;
        NtHive readBack;
        if (readBack.OpenToRead(content.get()) != ERROR_SUCCESS || readBack.Digest(written) != ERROR_SUCCESS ||
            written != loaded.original)
            return ERROR_CANTREAD;
    }
    if (LONG status = detail::ReplaceHive(loaded.folderFd, loaded.fileName, loaded.copy, content.get());
        status != ERROR_SUCCESS)
        return loaded.status = status;
    return loaded.status = loaded.hive.OpenToChange(content.get());
}

// The hive that one reading holds, read at its first use.
struct HiveReading {
    int depth = 0;
    std::unique_ptr<LoadedHive> loaded;
};

std::mutex g_readingMutex;  // hivex's handles are for one thread at a time
HiveReading g_reading;

// Runs body on the hive file: the reading's copy while one is open, else a
// copy read for this call alone, whose changes are written at its end.
template <typename Body>
LONG WithHive(int folderFd, const std::string& fileName, Body body)
{
    std::lock_guard lock(g_readingMutex);
    if (g_reading.depth > 0) {
        if (!g_reading.loaded || g_reading.loaded->folderFd != folderFd || g_reading.loaded->fileName != fileName) {
            g_reading.loaded = std::make_unique<LoadedHive>();
            Load(*g_reading.loaded, folderFd, fileName);
        }
        LoadedHive& loaded = *g_reading.loaded;
        return loaded.status != ERROR_SUCCESS ? loaded.status : body(loaded);
    }
    LoadedHive loaded;
    Load(loaded, folderFd, fileName);
    if (loaded.status != ERROR_SUCCESS)
        return loaded.status;
    LONG status = body(loaded);
    if (status == ERROR_SUCCESS && !loaded.changes.empty())
        status = Commit(loaded);
    return status;
}

// The key at keyPath of the loaded hive, with its values.
LONG ReadKey(const LoadedHive& loaded, std::string_view keyPath, hive_node_h& key, std::vector<HiveValue>& values)
{
    if (LONG status = loaded.hive.FindKey(keyPath, key); status != ERROR_SUCCESS)
        return status;
    return loaded.hive.ReadValues(key, values);
}

// What a change does to a key's values: ERROR_SUCCESS with `changed` false
// when there is nothing to write.
using ValuesChange = std::function<LONG(std::vector<HiveValue>& values, bool& changed)>;

// Reads the key and runs the change on its values in the loaded hive,
// noting exactly what it took out and put in.
LONG ChangeValues(LoadedHive& loaded, std::string_view keyPath, const ValuesChange& change)
{
    hive_node_h key = 0;
    std::vector<HiveValue> values;
    if (LONG status = ReadKey(loaded, keyPath, key, values); status != ERROR_SUCCESS)
        return status;
    std::vector<HiveValue> before = values;
    bool changed = false;
    if (LONG status = change(values, changed); status != ERROR_SUCCESS || !changed)
        return status;
    if (loaded.original.empty())
        if (LONG status = loaded.hive.Digest(loaded.original); status != ERROR_SUCCESS)
            return status;
    if (LONG status = loaded.hive.WriteValues(key, values); status != ERROR_SUCCESS)
        return status;
    auto& [removed, added] = loaded.changes.emplace_back();
    for (const HiveValue& value : before)
        removed.push_back(detail::ValueEntry(key, value));
    for (const HiveValue& value : values)
        added.push_back(detail::ValueEntry(key, value));
    return ERROR_SUCCESS;
}

}  // namespace

LONG HiveValueExists(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                     bool& exists)
{
    exists = false;
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        return WithHive(folderFd, fileName, [&](LoadedHive& loaded) {
            hive_node_h key = 0;
            std::vector<HiveValue> values;
            LONG status = ReadKey(loaded, keyPath, key, values);
            exists = status == ERROR_SUCCESS && detail::FindValue(values, valueName) >= 0;
            return status;
        });
    });
}

LONG HiveGetString(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                   std::string& utf8Text)
{
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        return WithHive(folderFd, fileName, [&](LoadedHive& loaded) {
            hive_node_h key = 0;
            std::vector<HiveValue> values;
            if (LONG status = ReadKey(loaded, keyPath, key, values); status != ERROR_SUCCESS)
                return status;
            int index = detail::FindValue(values, valueName);
            if (index < 0)
                return ERROR_FILE_NOT_FOUND;
            const HiveValue& value = values[static_cast<std::size_t>(index)];
            if (value.type != hive_t_REG_SZ && value.type != hive_t_REG_EXPAND_SZ)
                return ERROR_UNSUPPORTED_TYPE;
            utf8Text = detail::FromUtf16Le(value.data);
            return ERROR_SUCCESS;
        });
    });
}

LONG HiveDeleteValue(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName)
{
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        return WithHive(folderFd, fileName, [&](LoadedHive& loaded) {
            return ChangeValues(loaded, keyPath, [&](std::vector<HiveValue>& values, bool& changed) {
                int index = detail::FindValue(values, valueName);
                if (index < 0)
                    return ERROR_FILE_NOT_FOUND;
                values.erase(values.begin() + index);
                changed = true;
                return ERROR_SUCCESS;
            });
        });
    });
}

LONG HiveSetString(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                   std::string_view utf8Text)
{
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        std::string data;
        if (valueName.find('\0') != std::string_view::npos || !detail::ToUtf16LeWithTerminator(utf8Text, data))
            return ERROR_INVALID_PARAMETER;
        return WithHive(folderFd, fileName, [&](LoadedHive& loaded) {
            return ChangeValues(loaded, keyPath, [&](std::vector<HiveValue>& values, bool& changed) {
                int index = detail::FindValue(values, valueName);
                if (index < 0) {
                    values.push_back({std::string(valueName), hive_t_REG_SZ, data});
                    changed = true;
                    return ERROR_SUCCESS;
                }
                HiveValue& value = values[static_cast<std::size_t>(index)];
                changed = value.type != hive_t_REG_SZ || value.data != data;
                value.type = hive_t_REG_SZ;
                value.data = data;
                return ERROR_SUCCESS;
            });
        });
    });
}

LONG HiveFlush()
{
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        std::lock_guard lock(g_readingMutex);
        LoadedHive* loaded = g_reading.loaded.get();
        if (!loaded || loaded->status != ERROR_SUCCESS || loaded->changes.empty())
            return ERROR_SUCCESS;
        LONG status = Commit(*loaded);
        if (status != ERROR_SUCCESS)
            g_reading.loaded.reset();  // nothing unwritten stays: the next use reads the file again
        return status;
    });
}

void HiveBeginReading()
{
    std::lock_guard lock(g_readingMutex);
    g_reading.depth++;
}

void HiveEndReading()
{
    std::lock_guard lock(g_readingMutex);
    if (--g_reading.depth == 0)
        g_reading.loaded.reset();
}

}  // namespace win::hive
