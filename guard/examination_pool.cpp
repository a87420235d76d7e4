/*
 * Runs a fixed set of worker threads that take events from two queues under one mutex. Submit puts
 * permission events in m_opens and all others in m_closes, and Serve takes a close only when no
 * open waits. The loop thread may pull back the oldest close with DropOldestClose, or prune opens
 * it answered with DropAnswered.
 */
#include "guard/examination_pool.h"

CExaminationPool::CExaminationPool(std::size_t nWorkers, std::size_t nQueue, Work work)
    : m_nQueue(nQueue), m_work(std::move(work))
{
    for (std::size_t i = 0; i < nWorkers; ++i)
        m_workers.emplace_back([this] { Serve(); });
}

CExaminationPool::~CExaminationPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

bool CExaminationPool::Submit(std::shared_ptr<CGuardEvent> event)
{
    {
        std::lock_guard lock(m_mutex);
        // The bound counts both queues together; with nQueue 0 every Submit fails.
        if (m_opens.size() + m_closes.size() >= m_nQueue)
            return false;
        (event->IsPermission() ? m_opens : m_closes).push_back(std::move(event));
    }
    m_wake.notify_one();
    return true;
}

std::shared_ptr<CGuardEvent> CExaminationPool::DropOldestClose()
{
    std::lock_guard lock(m_mutex);
    if (m_closes.empty())
        return nullptr;
    std::shared_ptr<CGuardEvent> event = std::move(m_closes.front());
    m_closes.pop_front();
    return event;
}

void CExaminationPool::DropAnswered()
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_opens, [](const std::shared_ptr<CGuardEvent>& event) { return event->Answered(); });
}

void CExaminationPool::Serve()
{
    // Each worker keeps its own examiner, so no examiner is shared between threads.
    CHeadExaminer examiner;
    for (;;) {
        std::shared_ptr<CGuardEvent> event;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStop || !m_opens.empty() || !m_closes.empty(); });
            // On stop a worker returns even with events queued; they go when the deques are
            // destroyed.
            if (m_bStop)
                return;
            std::deque<std::shared_ptr<CGuardEvent>>& queue = m_opens.empty() ? m_closes : m_opens;
            event = std::move(queue.front());
            queue.pop_front();
        }
        // An open already answered at its deadline is not examined any more.
        if (!event->Answered())
            m_work(examiner, event);
    }
}
