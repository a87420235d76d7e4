#include "guard/ignore_marks.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>

#include <cstring>

namespace {

constexpr std::uint64_t IGNORED_EVENTS = FAN_OPEN_PERM | FAN_OPEN_EXEC_PERM;

// The key of a file by its inode alone: a write clears the mark whatever
// the change time was.
FileKey InodeOf(const FileKey& key)
{
    return {key.device, key.inode, 0, 0};
}

std::vector<unsigned char> HandleOf(int fd)
{
    std::vector<unsigned char> buffer(sizeof(file_handle) + MAX_HANDLE_SZ);
    auto* pHandle = reinterpret_cast<file_handle*>(buffer.data());
    pHandle->handle_bytes = MAX_HANDLE_SZ;
    int nMountId = 0;
    if (::name_to_handle_at(fd, "", pHandle, &nMountId, AT_EMPTY_PATH) != 0)
        return {};
    buffer.resize(sizeof(file_handle) + pHandle->handle_bytes);
    return buffer;
}

}  // namespace

CIgnoreMarks::CIgnoreMarks(int fanotifyFd, std::size_t nCapacity, std::vector<win::paths::UniqueFd> fileSystems)
    : m_fanotifyFd(fanotifyFd), m_nCapacity(nCapacity)
{
    for (win::paths::UniqueFd& folder : fileSystems) {
        struct stat info {};
        if (folder.Valid() && ::fstat(folder.Get(), &info) == 0)
            m_fileSystems.emplace(info.st_dev, std::move(folder));
    }
}

void CIgnoreMarks::Add(int fd, const FileKey& key)
{
    if (m_nCapacity == 0 || !m_fileSystems.contains(key.device))
        return;
    std::vector<unsigned char> handle = HandleOf(fd);
    if (handle.empty())
        return;
    std::lock_guard lock(m_mutex);
    if (m_index.contains(InodeOf(key)))
        return;
    if (::fanotify_mark(m_fanotifyFd, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK, IGNORED_EVENTS, fd, nullptr) != 0)
        return;
    // A write before the mark was set is not undone by the kernel: the
    // change time tells.
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !(KeyOf(now) == key)) {
        ::fanotify_mark(m_fanotifyFd, FAN_MARK_REMOVE | FAN_MARK_IGNORED_MASK, IGNORED_EVENTS, fd, nullptr);
        return;
    }
    if (m_index.size() >= m_nCapacity) {
        Unmark(m_order.back());
        m_index.erase(InodeOf(m_order.back().key));
        m_order.pop_back();
    }
    m_order.push_front({key, std::move(handle)});
    m_index.emplace(InodeOf(key), m_order.begin());
}

// Reopens the very inode marked, not a path that may lead elsewhere now;
// the open reports nothing, the file being marked.
void CIgnoreMarks::Unmark(const Marked& marked)
{
    auto fileSystem = m_fileSystems.find(marked.key.device);
    std::vector<unsigned char> handle = marked.handle;
    win::paths::UniqueFd file(::open_by_handle_at(fileSystem->second.Get(),
                                                  reinterpret_cast<file_handle*>(handle.data()),
                                                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Valid())
        ::fanotify_mark(m_fanotifyFd, FAN_MARK_REMOVE | FAN_MARK_IGNORED_MASK, IGNORED_EVENTS, file.Get(), nullptr);
}
