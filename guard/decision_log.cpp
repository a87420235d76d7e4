/*
 * Formats each guard decision or note as one text or JSON line, counts decisions per kind, and
 * hands the lines to a single writer thread through a queue bounded by WAITING_LINES_MAX and
 * guarded by m_mutex. Emit queues a line and wakes the writer. WriteLines drains the queue outside
 * the lock, so a stalled standard error never blocks a caller. The destructor sets m_bStop, but
 * the writer empties the queue before it returns, so the join waits for every queued line.
 */
#include "guard/decision_log.h"

#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/kernel32/name_escape.h"

namespace {

// Both tables are indexed by the Decision value, so they must keep the enum's order and all eight
// entries.
constexpr const char* DECISION_NAMES[] = {
    "allowed",     "denied", "allowed, not examined", "allowed, late", "allowed, queue full", "removed",
    "not removed", "clean"};
constexpr const char* DECISION_KEYS[] = {"allowed",  "denied",  "not_examined", "late",
                                         "overflow", "removed", "not_removed",  "clean_write"};

constexpr std::size_t WAITING_LINES_MAX = 4096;

void WriteAll(const std::string& text)
{
    const char* pData = text.data();
    std::size_t nLeft = text.size();
    while (nLeft > 0) {
        // A short write advances pData and writes the rest. EINTR retries. Any other error, or a
        // zero write, gives up on the rest of the line without a report.
        ssize_t nWritten = ::write(STDERR_FILENO, pData, nLeft);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return;
        pData += nWritten;
        nLeft -= static_cast<std::size_t>(nWritten);
    }
}

std::string JsonLine(const nlohmann::json& value)
{
    // One compact line with no indentation; invalid UTF-8 in a path is replaced instead of making
    // dump throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// m_writer is declared last, so the thread starts only after the mutex, queue and stop flag it
// uses exist.
CDecisionLog::CDecisionLog(bool bJson) : m_bJson(bJson), m_writer([this] { WriteLines(); }) {}

CDecisionLog::~CDecisionLog()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void CDecisionLog::Write(Decision decision, const char* pszEvent, const std::string& path, const std::string& detail)
{
    std::size_t nIndex = static_cast<std::size_t>(decision);
    // The counts are atomic, so workers may call Write at once; a decision is counted even when
    // its line is later dropped.
    ++m_counts[nIndex];
    if (m_bJson) {
        nlohmann::json line = {{"event", pszEvent}, {"decision", DECISION_KEYS[nIndex]}, {"path", path}};
        if (!detail.empty())
            line[decision == Decision::DENIED || decision == Decision::REMOVED ? "detection" : "reason"] = detail;
        Emit(JsonLine(line));
        return;
    }
    // Control characters in the path are escaped so a newline in a file name cannot split the
    // line.
    std::string line = std::string("orvane-guard: ") + DECISION_NAMES[nIndex] + ": " + pszEvent + " " +
                       win::paths::ControlsEscaped(path);
    if (!detail.empty())
        line += " (" + detail + ")";
    Emit(line);
}

void CDecisionLog::WriteCounts()
{
    if (m_bJson) {
        nlohmann::json counts;
        for (std::size_t i = 0; i < std::size(DECISION_KEYS); ++i)
            counts[DECISION_KEYS[i]] = m_counts[i].load();
        counts["lines_dropped"] = m_nDropped.load();
        Emit(JsonLine({{"counts", counts}}));
        return;
    }
    std::string line = "orvane-guard: counts:";
    for (std::size_t i = 0; i < std::size(DECISION_KEYS); ++i)
        line += std::string(i == 0 ? " " : ", ") + DECISION_KEYS[i] + " " + std::to_string(m_counts[i].load());
    Emit(line + ", lines dropped " + std::to_string(m_nDropped.load()));
}

void CDecisionLog::Note(const std::string& text)
{
    Emit(m_bJson ? JsonLine({{"note", text}}) : "orvane-guard: " + win::paths::ControlsEscaped(text));
}

std::uint64_t CDecisionLog::Count(Decision decision) const
{
    return m_counts[static_cast<std::size_t>(decision)].load();
}

void CDecisionLog::Emit(std::string line)
{
    {
        std::lock_guard lock(m_mutex);
        // A full queue drops the new line, not an old one, and counts it for WriteCounts.
        if (m_lines.size() >= WAITING_LINES_MAX) {
            ++m_nDropped;
            return;
        }
        m_lines.push_back(std::move(line) + "\n");
    }
    m_wake.notify_one();
}

// One write a line, so that lines never mix with another writer's.
void CDecisionLog::WriteLines()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || !m_lines.empty(); });
        // Returns only when the queue is empty, so after m_bStop the remaining lines are still
        // written.
        if (m_lines.empty())
            return;
        std::string text = std::move(m_lines.front());
        m_lines.pop_front();
        // The write happens unlocked so Emit can keep queueing while standard error stalls.
        lock.unlock();
        WriteAll(text);
        lock.lock();
    }
}
