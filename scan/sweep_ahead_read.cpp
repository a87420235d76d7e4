// The readers of the sweep that reads ahead: threads that each feed an
// io_uring ring, or a pool of threads that each examine one file at a time.
#include <cerrno>
#include <new>

#include "scan/examine_entry.h"
#include "scan/sweep_ahead.h"

using namespace win;

// The next file of the walk that nobody examines yet; null when there is none
// now. Events that are no files are done as they are made.
SweepEvent* CSweepAhead::ClaimNextFile()
{
    while (m_nUnclaimed < m_nFirst + m_events.size()) {
        SweepEvent& event = m_events[m_nUnclaimed++ - m_nFirst];
        if (event.kind == SweepEvent::FILE)
            return &event;
    }
    return nullptr;
}

void CSweepAhead::MarkDone(SweepEvent& event)
{
    event.bDone = true;
    if (&event == &m_events.front() && m_bNextWaiting)
        m_ready.notify_one();
}

bool CSweepAhead::ExamineUnlocked(SweepEvent& event, Examiner& examiner)
{
    bool bFromDisk = false;
    for (int nAttempt = 1;; nAttempt++) {
        try {
            event.examined = ExamineEntry(paths::Entry(event.entry), event.bListedAsRegular, examiner.pEngine,
                                          examiner.head.data(), &bFromDisk);
        } catch (const std::bad_alloc&) {
            event.examined = ExaminedFile{};
            event.examined.outcome = ExaminedFile::NOT_READ;
            event.examined.dwError = static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
            return bFromDisk;
        }
        if (event.examined.outcome != ExaminedFile::NOT_OPENED ||
            event.examined.dwError != static_cast<DWORD>(ERROR_TOO_MANY_OPEN_FILES))
            return bFromDisk;
        std::unique_lock lock(m_mutex);
        if (!WaitToRetry(lock, nAttempt))
            return bFromDisk;
    }
}

// A read that had to go to the disk puts every reader of the pool to work; a
// long run of reads from the page cache sends all but one a processor back
// to rest.
void CSweepAhead::Examine(std::unique_lock<std::mutex>& lock, SweepEvent& event, Examiner& examiner)
{
    lock.unlock();
    bool bFromDisk = ExamineUnlocked(event, examiner);
    lock.lock();
    if (bFromDisk) {
        m_nCachedInARow = 0;
        if (m_nWorking < m_nReaders && !m_bRing) {
            m_nWorking = m_nReaders;
            m_rest.notify_all();
        }
    } else if (++m_nCachedInARow == CACHED_READS_TO_REST) {
        m_nWorking = std::min(m_nProcessors, m_nReaders);
    }
    MarkDone(event);
}

// Takes the files in the order of the walk and examines each with an engine
// of its own, while it is one of the readers at work.
void CSweepAhead::Read(int nIndex)
{
    Examiner examiner;
    std::unique_lock lock(m_mutex);
    while (!Stopping()) {
        if (nIndex >= m_nWorking) {
            m_rest.wait(lock);
            continue;
        }
        if (SweepEvent* pEvent = ClaimNextFile()) {
            Examine(lock, *pEvent, examiner);
            continue;
        }
        m_nWaitingForWork++;
        m_work.wait(lock);
        m_nWaitingForWork--;
    }
}

// Claims the files of the walk as the ring has room for them and examines
// each head as its chain is done. A file the listing did not show as a
// regular file is examined here as the pool would, looked at before it is
// opened. What the ring could not open or read, or read nothing of, is
// examined again as the pool would, to tell the same reason; so is an
// infected file, which keeps the descriptor it was examined through until
// its removal.
void CSweepAhead::ReadThroughRing(CHeadRing& ring)
{
    Examiner examiner;
    std::vector<SweepEvent*> done;
    std::vector<SweepEvent*> again;  // to be opened again, changing the access time
    done.reserve(RING_IN_FLIGHT);
    again.reserve(RING_IN_FLIGHT);
    std::unique_lock lock(m_mutex);
    for (;;) {
        for (SweepEvent* pEvent : again)
            ring.Queue(pEvent->entry.directory->fd.Get(), pEvent->entry.linuxName.c_str(), false, pEvent);
        again.clear();
        while (!Stopping() && ring.HasRoom()) {
            SweepEvent* pEvent = ClaimNextFile();
            if (pEvent == nullptr)
                break;
            if (!pEvent->bListedAsRegular || examiner.pEngine == nullptr) {
                lock.unlock();
                ExamineUnlocked(*pEvent, examiner);
                lock.lock();
                MarkDone(*pEvent);
                continue;
            }
            ring.Queue(pEvent->entry.directory->fd.Get(), pEvent->entry.linuxName.c_str(), true, pEvent);
        }
        if (!ring.Busy()) {
            if (Stopping())
                return;
            m_nWaitingForWork++;
            m_work.wait(lock);
            m_nWaitingForWork--;
            continue;
        }
        // Waits in the kernel only when no more files can be claimed now.
        bool bWait = Stopping() || !ring.HasRoom() || m_nUnclaimed == m_nFirst + m_events.size();
        lock.unlock();
        for (const CHeadRing::Done& chain : ring.Reap(bWait)) {
            auto* pEvent = static_cast<SweepEvent*>(chain.pUser);
            if (FinishRingRead(chain, examiner))
                done.push_back(pEvent);
            else
                again.push_back(pEvent);
        }
        lock.lock();
        for (SweepEvent* pEvent : done)
            MarkDone(*pEvent);
        done.clear();
    }
}

bool CSweepAhead::FinishRingRead(const CHeadRing::Done& chain, Examiner& examiner)
{
    SweepEvent& event = *static_cast<SweepEvent*>(chain.pUser);
    // Only the owner (or root) may open a file without changing its access time.
    if (chain.bOpenFailed && chain.nResult == -EPERM && chain.bNoAtime)
        return false;
    // Nothing read may be an empty file or a FIFO put in its place: looked at
    // again, as is what could not be read.
    if (chain.nResult <= 0 || ScanHead(*examiner.pEngine, chain.pHead, chain.nResult) != -1) {
        ExamineUnlocked(event, examiner);
        return true;
    }
    event.examined = ExaminedFile{};
    event.examined.outcome = ExaminedFile::CLEAN;
    return true;
}
