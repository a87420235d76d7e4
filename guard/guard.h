// The guard: reads the kernel's fanotify events for the file systems of the
// watched paths and answers each permission event within its deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>

#include "guard/decision_log.h"
#include "guard/examination_pool.h"
#include "guard/file_key_set.h"
#include "guard/guard_options.h"
#include "guard/ignore_marks.h"
#include "guard/watched_paths.h"
#include "platform/kernel32/unique_fd.h"

class CGuard {
public:
    // SIGUSR1, SIGTERM and SIGINT must be blocked in every thread before
    // the guard (or the log) starts one; the guard takes them by signalfd.
    CGuard(const GuardOptions& options, CWatchedPaths watched, CDecisionLog& log);

    // Watches until SIGTERM or SIGINT: 0 then, 1 when the kernel refuses
    // fanotify or a mark (errno tells why).
    int Run();

private:
    bool Start();
    // Reads at most nMost events, each taking a descriptor.
    void ReadEvents(std::size_t nMost);
    void Take(std::shared_ptr<CGuardEvent> event, int pid);
    void TakePermission(const std::shared_ptr<CGuardEvent>& event);
    // On a worker.
    void Examine(CHeadExaminer& examiner, const std::shared_ptr<CGuardEvent>& event);
    void ExamineWritten(CHeadExaminer& examiner, const std::shared_ptr<CGuardEvent>& event);
    // Answers the opens whose deadline has passed; the milliseconds to the
    // next deadline, or -1 when no open waits.
    int AnswerLate();
    // How many more event descriptors may be taken now.
    std::size_t FreeDescriptors();
    // True once a stopping signal came.
    bool TakeSignal();

    GuardOptions m_options;
    CWatchedPaths m_watched;
    CDecisionLog& m_log;
    win::paths::UniqueFd m_fanotify;
    win::paths::UniqueFd m_signals;
    std::size_t m_nDescriptors = 0;
    CFileKeySet m_clean;
    CFileKeySet m_infected;
    // Opens handed to the workers, in the order of their deadlines.
    std::deque<std::shared_ptr<CGuardEvent>> m_waiting;
    std::unique_ptr<CIgnoreMarks> m_pIgnoreMarks;
    std::unique_ptr<CExaminationPool> m_pPool;
};
