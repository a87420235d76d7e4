// The lines of `orvane scan` on standard output and standard error, and the
// progress line kept on the last row of a terminal. Every write goes through
// one lock, so lines from the scan's thread and progress from the main thread
// never mix; the progress line is cleared before any other line is written
// where it shows, and drawn again at its next update.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>

class CTerminalLines {
public:
    // With bProgress, err is a terminal that shows the progress line.
    CTerminalLines(std::FILE* out, std::FILE* err, bool bProgress);

    // Writes whole lines, each ending with a newline.
    void WriteOut(std::string_view lines);
    void WriteErr(std::string_view lines);

    // A log that receives what WriteLog writes, never the progress line; a
    // failed write of it counts as one of standard output.
    void AttachLog(std::FILE* log) { m_log = log; }
    void WriteLog(std::string_view lines);
    // Whether the first write that failed was one of the log.
    bool LogFailed() const { return m_bLogFailed; }

    // The terminal's width in columns, read anew at each call.
    int Columns() const;
    // Replaces the progress line by text, cut to one column less than the
    // width so that it never wraps.
    void ShowProgress(std::string_view text);
    void ClearProgress();

    // Flushes both streams; the error of the first write that failed, 0
    // while every one went through.
    int Finish();
    int WriteError() const { return m_nWriteError; }

private:
    void Write(std::FILE* stream, std::string_view text);
    void ClearProgressLocked();

    std::FILE* m_out;
    std::FILE* m_err;
    std::FILE* m_log = nullptr;
    bool m_bProgress;
    bool m_bOutOnTerminal;

    std::mutex m_mutex;  // held for every write
    bool m_bProgressShown = false;
    std::atomic<int> m_nWriteError{0};
    std::atomic<bool> m_bLogFailed{false};
};
