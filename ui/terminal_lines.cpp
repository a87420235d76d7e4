/*
 * Writes standard output, standard error and an optional log under one mutex, tracks whether the
 * progress line is drawn on standard error, and erases it before other text lands on that row.
 * CLEAR_ROW returns to the row's start and erases it. The first write error is kept for Finish.
 */
#include "ui/terminal_lines.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "ui/terminal_text.h"

namespace {

// A terminal that does not tell its width.
constexpr int USUAL_COLUMNS = 80;

const char* const CLEAR_ROW = "\r\033[K";

}  // namespace

CTerminalLines::CTerminalLines(std::FILE* out, std::FILE* err, bool bProgress)
    : m_out(out), m_err(err), m_bProgress(bProgress), m_bOutOnTerminal(::isatty(::fileno(out)) != 0)
{}

void CTerminalLines::WriteOut(std::string_view lines)
{
    std::lock_guard lock(m_mutex);
    // Output that is not on a terminal cannot land on the progress row, so the line is left
    // standing.
    if (m_bOutOnTerminal)
        ClearProgressLocked();
    Write(m_out, lines);
}

void CTerminalLines::WriteErr(std::string_view lines)
{
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    Write(m_err, lines);
}

void CTerminalLines::WriteLog(std::string_view lines)
{
    std::lock_guard lock(m_mutex);
    if (m_log != nullptr)
        Write(m_log, lines);
}

int CTerminalLines::Columns() const
{
    winsize size{};
    // The width comes from standard error, where the progress line shows; a failed query or a zero
    // width gives 80.
    if (::ioctl(::fileno(m_err), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return USUAL_COLUMNS;
    return size.ws_col;
}

void CTerminalLines::ShowProgress(std::string_view text)
{
    if (!m_bProgress)
        return;
    std::string line = CLEAR_ROW;
    // On an 80-column terminal the text is cut to 79 columns, so the cursor never wraps onto a new
    // row.
    line += HeadWithin(text, Columns() - 1);
    std::lock_guard lock(m_mutex);
    Write(m_err, line);
    m_bProgressShown = true;
}

void CTerminalLines::ClearProgress()
{
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
}

int CTerminalLines::Finish()
{
    std::lock_guard lock(m_mutex);
    // Empty writes flush each stream and catch errors left in its buffer.
    Write(m_out, "");
    Write(m_err, "");
    if (m_log != nullptr)
        Write(m_log, "");
    return m_nWriteError;
}

void CTerminalLines::ClearProgressLocked()
{
    if (std::exchange(m_bProgressShown, false))
        Write(m_err, CLEAR_ROW);
}

// A stream that failed once keeps its error; the first error is the one told.
void CTerminalLines::Write(std::FILE* stream, std::string_view text)
{
    bool bWritten = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    bWritten = std::fflush(stream) == 0 && bWritten && !std::ferror(stream);
    int expected = 0;
    // The error is stored only while none is, so later failures change neither it nor the log
    // flag; a failure without errno counts as EIO.
    if (!bWritten && m_nWriteError.compare_exchange_strong(expected, errno != 0 ? errno : EIO))
        m_bLogFailed = stream == m_log;
}
