#include "scan/sweep_ahead.h"

#include <cassert>
#include <exception>

#include "engine/file_head.h"
#include "scan/descriptor_limit.h"

using namespace win;

CSweepAhead::Examiner::Examiner() : head(FILE_HEAD_SIZE)
{
    if (g_pEngine != nullptr) {
        engine = *g_pEngine;
        pEngine = &engine;
    }
}

CSweepAhead::CSweepAhead(CCancelFlag& bCancel, ReadAheadKind kind,
                         std::function<bool(const std::string&, bool)> isExcluded)
    : m_bCancel(bCancel), m_isExcluded(std::move(isExcluded))
{
    if (kind == ReadAheadKind::IoUring)
        StartRing();
    if (!m_bRing)
        StartPool();
    // Each reader holds one file at a time, besides the window; so does Next.
    std::size_t nTransient = static_cast<std::size_t>(m_nReaders) + 1;
    std::size_t nLimit = ReadAheadDescriptors();
    m_nDescriptors = nLimit > nTransient ? nLimit - nTransient : 0;
    m_bCancel.WakeOnCancel([this] { WakeAll(); });
}

CSweepAhead::~CSweepAhead()
{
    m_bCancel.WakeOnCancel({});
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    WakeAll();
    if (m_walker.joinable())
        m_walker.join();
    for (std::thread& reader : m_readers)
        reader.join();
}

// A thread a ring reads through it; where the kernel refuses the ring, or
// no thread can be made for it, the pool reads instead.
void CSweepAhead::StartRing()
{
    std::lock_guard lock(m_mutex);  // the readers wait until all are counted
    int nRings = std::min(m_nProcessors, RING_READERS);
    try {
        for (int i = 0; i < nRings; i++) {
            CHeadRing& ring = m_rings.emplace_back();
            if (ring.Start(RING_IN_FLIGHT / nRings, RING_KERNEL_WORKERS / nRings) != 0) {
                m_rings.pop_back();
                break;
            }
            m_readers.emplace_back([this, &ring] {
                try {
                    ReadThroughRing(ring);
                } catch (const std::exception&) {
                    // Out of memory before the first read: the others read.
                }
            });
            m_nReaders++;
        }
    } catch (const std::exception&) {
    }
    m_bRing = m_nReaders > 0;
}

// As many readers as can be made, up to READER_COUNT.
void CSweepAhead::StartPool()
{
    std::lock_guard lock(m_mutex);  // the readers wait until all are counted
    try {
        m_readers.reserve(READER_COUNT);
        for (int i = 0; i < READER_COUNT; i++) {
            m_readers.emplace_back([this, i] {
                try {
                    Read(i);
                } catch (const std::exception&) {
                    // Out of memory before the first read: the others read.
                }
            });
            m_nReaders++;
        }
    } catch (const std::exception&) {
    }
    m_nWorking = std::min(m_nProcessors, m_nReaders);
}

void CSweepAhead::WakeAll()
{
    {
        // Whoever checked for a stop before waiting is waiting by now.
        std::lock_guard lock(m_mutex);
    }
    m_room.notify_all();
    m_work.notify_all();
    m_rest.notify_all();
    m_ready.notify_all();
    m_freed.notify_all();
}

bool CSweepAhead::Stopping() const
{
    return m_bStop || m_bCancel;
}

bool CSweepAhead::Sweep(LPCSTR lpszDriveRoot)
{
    return StartWalker(lpszDriveRoot, [this] { Walk(m_root, nullptr); });
}

bool CSweepAhead::SweepFiles(std::vector<NamedFile> files)
{
    if (m_walker.joinable())
        m_walker.join();
    m_files = std::move(files);
    return StartWalker("C:", [this] { WalkFiles(); });
}

bool CSweepAhead::StartWalker(LPCSTR lpszDriveRoot, std::function<void()> walk)
{
    if (m_walker.joinable())
        m_walker.join();
    {
        std::lock_guard lock(m_mutex);
        m_root = lpszDriveRoot;
        m_batch.clear();
        m_nBatchFiles = 0;
        m_bWalked = false;
        m_bWalkFailed = false;
    }
    try {
        m_walker = std::thread([this, walk = std::move(walk)] {
            bool bFailed = false;
            try {
                walk();
                Flush();
            } catch (const std::bad_alloc&) {
                bFailed = true;
            }
            std::lock_guard lock(m_mutex);
            m_bWalked = true;
            m_bWalkFailed = bFailed;
            m_ready.notify_all();
        });
    } catch (const std::exception&) {
        std::lock_guard lock(m_mutex);
        m_bWalked = true;
        return false;
    }
    return true;
}

// Takes the events done at the front of the window in one go, and hands
// them out one by one.
SweepEvent* CSweepAhead::Next()
{
    if (!m_taken.empty())
        m_taken.pop_front();
    if (Stopping())
        return nullptr;
    if (!m_taken.empty())
        return &m_taken.front();

    std::unique_lock lock(m_mutex);
    // The events taken before are gone, and their descriptors with them.
    assert(m_nTakenFiles <= m_nFiles);
    m_nFiles -= m_nTakenFiles;
    m_nTakenFiles = 0;
    m_freed.notify_all();
    if (m_bWalkerWaiting)
        m_room.notify_one();
    while (!Stopping() && (m_events.empty() ? !m_bWalked : !m_events.front().bDone)) {
        if (!m_events.empty() && m_nUnclaimed == m_nFirst && m_events.front().kind == SweepEvent::FILE) {
            m_nUnclaimed++;
            Examine(lock, m_events.front(), m_ownExaminer);
            continue;
        }
        m_bNextWaiting = true;
        m_ready.wait(lock);
        m_bNextWaiting = false;
    }
    if (Stopping())
        return nullptr;
    if (m_events.empty()) {
        if (!m_bWalkFailed)
            return nullptr;
        m_bWalkFailed = false;
        SweepEvent failure;
        failure.kind = SweepEvent::NOT_EXAMINED;
        failure.path = m_root;
        failure.reason = ReasonText(ERROR_NOT_ENOUGH_MEMORY);
        m_taken.push_back(std::move(failure));
        return &m_taken.front();
    }
    while (!m_events.empty() && m_events.front().bDone && m_taken.size() < BATCH) {
        m_nTakenFiles += m_events.front().kind == SweepEvent::FILE;
        m_taken.push_back(std::move(m_events.front()));
        m_events.pop_front();
        m_nFirst++;
    }
    m_nUnclaimed = std::max(m_nUnclaimed, m_nFirst);
    // No reader claims an event that was handed out, and every file handed
    // out was counted while it was held.
    assert(m_nUnclaimed <= m_nFirst + m_events.size());
    assert(m_nTakenFiles <= m_nFiles);
    if (m_bWalkerWaiting)
        m_room.notify_one();
    return &m_taken.front();
}
