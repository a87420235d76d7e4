/*
 * Reads a list of paths, separated by newlines or NULs, from a named file or from standard input,
 * and hands the paths out one at a time. Open checks what the name refers to and reopens it
 * through its descriptor. HasNext and Next pull entries through Take, which searches a growing
 * buffer. Fill refills that buffer after WaitReadable has polled both the list and an eventfd that
 * Cancel signals. Ready tells without blocking whether Next would return at once. Once Fail has
 * recorded an error, the list counts as ended.
 */
#include "ui/file_list.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/kernel32/protected_open.h"
#include "ui/path_scan.h"

using win::paths::UniqueFd;

namespace {

constexpr std::size_t READ_BLOCK = 65536;

// Why a list opened as a PATH cannot be read from; empty when it can.
std::string UnreadableReason(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return "is a folder: name it as a PATH to scan it";
    // A regular file with a single link is read; pipes, character devices and sockets are read as
    // streams.
    if (S_ISREG(info.st_mode))
        return info.st_nlink > 1 ? "has more than one link: a list is read only through its one name" : "";
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode))
        return "";
    return "is not a file, a pipe or a character device";
}

}  // namespace

std::unique_ptr<CFileList> CFileList::Open(const std::string& file, bool bNulSeparated, std::string& error)
{
    UniqueFd readable;
    std::string reason;
    if (file != "-") {
        win::paths::OpenedPath opened = win::paths::OpenPathOnce(file);
        struct stat info {};
        // The first failing check sets reason, and the later steps are skipped because reason is
        // then non-empty.
        if (opened.error != 0)
            reason = PathOpenError(opened.error);
        else if (::fstat(opened.object.Get(), &info) != 0)
            reason = std::strerror(errno);
        else
            reason = UnreadableReason(info);
        // Reopened through the descriptor: the same file, not its name again;
        // without a wait for a FIFO's writer.
        std::string self = "/proc/self/fd/" + std::to_string(opened.object.Get());
        // O_NONBLOCK keeps this open from waiting for a FIFO's writer; reads then rely on
        // WaitReadable to wait.
        if (reason.empty())
            readable.Reset(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (reason.empty() && !readable.Valid())
            reason = std::strerror(errno);
    }
    // For "-", readable stays empty, so the list reads standard input without owning it.
    int fd = file == "-" ? STDIN_FILENO : readable.Get();
    std::unique_ptr<CFileList> list;
    if (reason.empty()) {
        list.reset(new CFileList(std::move(readable), fd, file, bNulSeparated));
        // WaitReadable polls the eventfd made in the constructor, so a failure to create it fails
        // Open.
        if (!list->m_cancel.Valid())
            reason = std::strerror(errno);
    }
    if (reason.empty())
        return list;
    error = "cannot read the file list '" + file + "': " + reason;
    return nullptr;
}

CFileList::CFileList(UniqueFd opened, int fd, const std::string& file, bool bNulSeparated)
    : m_opened(std::move(opened)),
      m_fd(fd),
      m_cancel(::eventfd(0, EFD_CLOEXEC)),
      m_strFile(file),
      m_strName(file == "-" ? "standard input" : file),
      m_separator(bNulSeparated ? '\0' : '\n')
{}

CFileList::~CFileList() = default;

bool CFileList::HasNext()
{
    // m_pending holds what Take returned, so HasNext can be called any number of times without
    // using up an entry.
    if (!m_pending)
        m_pending = Take();
    return m_pending.has_value();
}

std::optional<std::string> CFileList::Next()
{
    HasNext();
    return std::exchange(m_pending, std::nullopt);
}

bool CFileList::Ready()
{
    // True when Next will not block: an entry is held, the list has ended or was cancelled, or a
    // whole separated entry is already buffered.
    if (m_pending || m_bEnded || m_bCancelled || HoldsEntry())
        return true;
    pollfd fd{m_fd, POLLIN, 0};
    // A zero timeout makes this a check that does not wait.
    if (::poll(&fd, 1, 0) <= 0)
        return false;
    // A failed Fill counts as ready, since Next then returns at once with nothing.
    return !Fill() || m_bEnded || HoldsEntry();
}

bool CFileList::HoldsEntry() const
{
    std::size_t from = m_start + m_searched;
    // The search starts where Take stopped, so bytes already scanned are not looked at again.
    return std::memchr(m_buffer.data() + from, m_separator, m_buffer.size() - from) != nullptr;
}

void CFileList::Cancel()
{
    m_bCancelled = true;
    uint64_t one = 1;
    (void)!::write(m_cancel.Get(), &one, sizeof one);
}

// Each byte is looked at once: the search goes on where it stopped, and the
// buffer drops what was taken only once that is half of it.
std::optional<std::string> CFileList::Take()
{
    while (!m_bCancelled) {
        const char* begin = m_buffer.data() + m_start;
        std::size_t available = m_buffer.size() - m_start;
        const void* found = std::memchr(begin + m_searched, m_separator, available - m_searched);
        std::size_t length = found ? static_cast<const char*>(found) - begin : available;
        // length is checked even when no separator has come yet, so a line that never ends fails
        // once it passes MAX_LINE instead of growing the buffer.
        if (length > MAX_LINE) {
            Fail("line " + std::to_string(m_nLine) + " is longer than " + std::to_string(MAX_LINE) + " bytes");
            return std::nullopt;
        }
        // At the end, a last entry with no separator after it is still returned; empty entries are
        // skipped but still counted in m_nLine.
        if (found || (m_bEnded && length != 0)) {
            std::string entry(begin, length);
            m_start += found ? length + 1 : length;
            m_searched = 0;
            ++m_nLine;
            if (entry.empty())
                continue;
            ++m_nCount;
            return entry;
        }
        // The next search resumes after the bytes already checked, since none of them was a
        // separator.
        m_searched = length;
        if (m_bEnded || !Fill())
            return std::nullopt;
    }
    return std::nullopt;
}

bool CFileList::Fill()
{
    // The taken bytes are dropped only once they are at least half the buffer: with 40000 taken of
    // 70000 the buffer is compacted, with 20000 of 70000 it is not.
    if (m_start * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    for (;;) {
        if (!WaitReadable())
            return false;
        std::size_t had = m_buffer.size();
        m_buffer.resize(had + READ_BLOCK);
        ssize_t got = ::read(m_fd, m_buffer.data() + had, READ_BLOCK);
        // The buffer shrinks back to the bytes actually read, so it never holds unread zeros;
        // after an error it returns to its old size.
        m_buffer.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got > 0)
            return true;
        if (got == 0) {
            m_bEnded = true;
            return true;
        }
        // EAGAIN from the non-blocking descriptor sends the loop back to waiting.
        if (errno != EINTR && errno != EAGAIN)
            return Fail(std::strerror(errno));
    }
}

// A FIFO that no writer has opened yet is not readable, and waits for one.
bool CFileList::WaitReadable()
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_cancel.Get(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Fail(std::strerror(errno));
        }
        // poll returns for either descriptor; activity on the eventfd or a set cancel flag gives
        // false with no error recorded.
        return fds[1].revents == 0 && !m_bCancelled;
    }
}

bool CFileList::Fail(const std::string& reason)
{
    m_strError = "cannot read the file list '" + m_strFile + "': " + reason;
    // Setting m_bEnded makes Take and Ready stop after an error.
    m_bEnded = true;
    return false;
}
