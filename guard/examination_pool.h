// The workers that examine the files of events off the loop that reads
// them, with a bounded queue: opens waiting for an answer go first, files
// closed after writing after them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "guard/guard_event.h"
#include "guard/head_examination.h"

class CExaminationPool {
public:
    using Work = std::function<void(CHeadExaminer&, const std::shared_ptr<CGuardEvent>&)>;

    // nWorkers threads, each with an examiner of its own, run work on each
    // event handed over; at most nQueue events wait.
    CExaminationPool(std::size_t nWorkers, std::size_t nQueue, Work work);
    // Lets the workers finish the event in hand; waiting events are dropped
    // (and a permission event among them is allowed as it goes).
    ~CExaminationPool();
    CExaminationPool(const CExaminationPool&) = delete;
    CExaminationPool& operator=(const CExaminationPool&) = delete;

    // False when the queue is full.
    bool Submit(std::shared_ptr<CGuardEvent> event);
    // Drops the oldest waiting close event, to free its descriptor: it,
    // or nullptr when none waits.
    std::shared_ptr<CGuardEvent> DropOldestClose();
    // Lets go of the waiting opens that were answered meanwhile.
    void DropAnswered();

private:
    void Serve();

    std::size_t m_nQueue;
    Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<CGuardEvent>> m_opens;
    std::deque<std::shared_ptr<CGuardEvent>> m_closes;
    bool m_bStop = false;
    std::vector<std::thread> m_workers;
};
