// `orvane scan --file-list FILE`: the paths to scan, read from a file or
// from standard input ("-"), one a line or NUL-separated (as find -print0
// writes them). The list is read as it is scanned, so a pipe or a FIFO is a
// stream that ends when its writer does.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/kernel32/unique_fd.h"

class CFileList {
public:
    // The longest line taken; a longer one ends the list with an error.
    static constexpr std::size_t MAX_LINE = 65536;

    // Opens the list as a PATH is opened, never through a link that another
    // user may have swapped in, nor a file with other links; null, with the
    // reason in `error`, when it cannot be read.
    static std::unique_ptr<CFileList> Open(const std::string& file, bool bNulSeparated, std::string& error);
    ~CFileList();
    CFileList(const CFileList&) = delete;
    CFileList& operator=(const CFileList&) = delete;

    // The next path listed, empty entries left out; waits for it on a pipe.
    // Nullopt at the list's end, after Cancel, or on a failure that Error()
    // then tells.
    std::optional<std::string> Next();
    // Whether Next has a path to give; waits for it as Next does.
    bool HasNext();
    // Whether Next gives its answer now: a path has come whole, the list has
    // ended, or what the list has ready ends a path. Reads only what is ready.
    bool Ready();
    // Ends a Next that waits, from any thread; every later Next ends at once.
    void Cancel();

    // Why the list ended before its end; empty when it did not.
    const std::string& Error() const { return m_strError; }
    // The list as a summary names it: the file as given, or "standard input".
    const std::string& Name() const { return m_strName; }
    // How many paths Next has given.
    long long Count() const { return m_nCount; }

private:
    CFileList(win::paths::UniqueFd opened, int fd, const std::string& file, bool bNulSeparated);
    // The next entry out of the buffer, read further as needed.
    std::optional<std::string> Take();
    // Reads what the list has next into the buffer, noting its end; false
    // on Cancel or a failure.
    bool Fill();
    // Whether a whole entry waits in the buffer.
    bool HoldsEntry() const;
    // Waits until the list can be read or Cancel was called; false after Cancel.
    bool WaitReadable();
    bool Fail(const std::string& reason);

    win::paths::UniqueFd m_opened;
    int m_fd;
    win::paths::UniqueFd m_cancel;  // an eventfd that Cancel makes readable
    std::string m_strFile;
    std::string m_strName;
    char m_separator;
    std::string m_buffer;
    std::size_t m_start = 0;     // where the next entry begins in m_buffer
    std::size_t m_searched = 0;  // how far from m_start no separator was found
    long long m_nLine = 1;
    long long m_nCount = 0;
    bool m_bEnded = false;
    std::atomic<bool> m_bCancelled{false};
    std::optional<std::string> m_pending;  // taken by HasNext, for Next to give
    std::string m_strError;
};
