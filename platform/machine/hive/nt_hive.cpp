#include "platform/machine/hive/nt_hive.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/base/failure_safe.h"
#include "platform/machine/hive/hive_file.h"
#include "platform/machine/hive/hive_replace.h"
#include "platform/machine/hive/nt_hive_edit.h"
#include "platform/machine/hive/utf16.h"

namespace win::hive {

namespace {

using detail::FileDescriptor;
using detail::HiveCopy;
using detail::HiveValue;
using detail::NtHive;

// The result of body, or ERROR_NOT_ENOUGH_MEMORY when memory ran out on the way.
// A hive file read into memory, and one key of it with its values.
struct OpenKey {
    HiveCopy copy;
    NtHive hive;
    hive_node_h key = 0;
    std::vector<HiveValue> values;
};

LONG Open(int folderFd, const std::string& fileName, std::string_view keyPath, OpenKey& open)
{
    open.copy = detail::CopyHive(folderFd, fileName);
    if (open.copy.status != ERROR_SUCCESS)
        return open.copy.status;
    if (LONG status = open.hive.Open(open.copy); status != ERROR_SUCCESS)
        return status;
    if (LONG status = open.hive.FindKey(keyPath, open.key); status != ERROR_SUCCESS)
        return status;
    return open.hive.ReadValues(open.key, open.values);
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
    LONG Lock()
    {
        if (!m_fd)
            return detail::ReadStatus(errno);
        while (::flock(m_fd.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                return ERROR_LOCK_VIOLATION;
        m_locked = true;
        return ERROR_SUCCESS;
    }

private:
    FileDescriptor m_fd;
    bool m_locked = false;
};

// What a change does to a key's values: ERROR_SUCCESS with `changed` false
// when there is nothing to write.
using ValuesChange = std::function<LONG(std::vector<HiveValue>& values, bool& changed)>;

// Reads the key, runs the change and, when it changed anything, writes the
// hive anew in place of the file read.
LONG ChangeValues(int folderFd, const std::string& fileName, std::string_view keyPath, const ValuesChange& change)
{
    LockedFolder folder(folderFd);
    if (LONG status = folder.Lock(); status != ERROR_SUCCESS)
        return status;
    OpenKey open;
    if (LONG status = Open(folderFd, fileName, keyPath, open); status != ERROR_SUCCESS)
        return status;
    bool changed = false;
    if (LONG status = change(open.values, changed); status != ERROR_SUCCESS || !changed)
        return status;
    if (LONG status = open.hive.WriteValues(open.key, open.values); status != ERROR_SUCCESS)
        return status;
    FileDescriptor content;
    if (LONG status = open.hive.Commit(content); status != ERROR_SUCCESS)
        return status;
    return detail::ReplaceHive(folderFd, fileName, open.copy.original, content.get());
}

}  // namespace

LONG HiveValueExists(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                     bool& exists)
{
    exists = false;
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        OpenKey open;
        LONG status = Open(folderFd, fileName, keyPath, open);
        exists = status == ERROR_SUCCESS && detail::FindValue(open.values, valueName) >= 0;
        return status;
    });
}

LONG HiveGetString(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                   std::string& utf8Text)
{
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        OpenKey open;
        if (LONG status = Open(folderFd, fileName, keyPath, open); status != ERROR_SUCCESS)
            return status;
        int index = detail::FindValue(open.values, valueName);
        if (index < 0)
            return ERROR_FILE_NOT_FOUND;
        const HiveValue& value = open.values[static_cast<std::size_t>(index)];
        if (value.type != hive_t_REG_SZ && value.type != hive_t_REG_EXPAND_SZ)
            return ERROR_UNSUPPORTED_TYPE;
        utf8Text = detail::FromUtf16Le(value.data);
        return ERROR_SUCCESS;
    });
}

LONG HiveDeleteValue(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName)
{
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        return ChangeValues(folderFd, fileName, keyPath, [&](std::vector<HiveValue>& values, bool& changed) {
            int index = detail::FindValue(values, valueName);
            if (index < 0)
                return ERROR_FILE_NOT_FOUND;
            values.erase(values.begin() + index);
            changed = true;
            return ERROR_SUCCESS;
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
        return ChangeValues(folderFd, fileName, keyPath, [&](std::vector<HiveValue>& values, bool& changed) {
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
}

}  // namespace win::hive
