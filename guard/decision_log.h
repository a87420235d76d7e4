// What the guard decided, one line each on standard error (the journal,
// under systemd), as text or as JSON; and the counts of each decision.
// Lines are written by a thread of their own, so that a reader of standard
// error that stalls never holds an answer; past a bound they are dropped,
// and counted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

enum class Decision {
    ALLOWED,       // examined, clean
    DENIED,        // infected: the open was refused
    NOT_EXAMINED,  // allowed without an examination, for the reason given
    LATE,          // allowed at the deadline, before the examination ended
    OVERFLOW,      // allowed at once, the queue being full
    REMOVED,       // infected after writing, and removed
    NOT_REMOVED,   // infected after writing, left for the reason given
    CLEAN_WRITE,   // examined after writing, clean
};

class CDecisionLog {
public:
    explicit CDecisionLog(bool bJson);
    // Writes the lines still waiting.
    ~CDecisionLog();
    CDecisionLog(const CDecisionLog&) = delete;
    CDecisionLog& operator=(const CDecisionLog&) = delete;

    // One decision on the file of path, after an event of the kind named;
    // detail is the variant found or the reason, or empty.
    void Write(Decision decision, const char* pszEvent, const std::string& path, const std::string& detail = {});
    // The counts so far, as one line.
    void WriteCounts();
    // A line that is no decision: starting, stopping, a failure.
    void Note(const std::string& text);

    std::uint64_t Count(Decision decision) const;

private:
    void Emit(std::string line);
    void WriteLines();

    bool m_bJson;
    std::atomic<std::uint64_t> m_counts[8] = {};
    std::atomic<std::uint64_t> m_nDropped{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_lines;
    bool m_bStop = false;
    std::thread m_writer;
};
