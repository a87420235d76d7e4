#include "scan/sweep_ahead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "engine/file_head.h"
#include "platform/base/errno_status.h"
#include "scan/examine_entry.h"
#include "scan/folder_depth.h"

using namespace win;

namespace {

// How often a waiting thread looks whether the scan was cancelled.
constexpr auto POLL = std::chrono::milliseconds(10);

SweepEvent NotExamined(std::string path, CString strReason)
{
    SweepEvent event;
    event.kind = SweepEvent::NOT_EXAMINED;
    event.path = std::move(path);
    event.reason = strReason;
    event.bDone = true;
    return event;
}

SweepEvent Excluded(std::string path, bool bFolder)
{
    SweepEvent event;
    event.kind = SweepEvent::EXCLUDED;
    event.path = std::move(path);
    event.bFolder = bFolder;
    event.bDone = true;
    return event;
}

}  // namespace

CSweepAhead::Examiner::Examiner() : head(FILE_HEAD_SIZE)
{
    if (g_pEngine != nullptr) {
        engine = *g_pEngine;
        pEngine = &engine;
    }
}

CSweepAhead::CSweepAhead(LPCSTR lpszDriveRoot, const std::atomic<BOOL>& bCancel,
                         std::function<bool(const std::string&, bool)> isExcluded)
    : m_bCancel(bCancel), m_isExcluded(std::move(isExcluded))
{
    m_nWorking = m_nProcessors;
    for (int i = 0; i < READER_COUNT; i++)
        m_readers.emplace_back([this, i] { Read(i); });
    m_walker = std::thread([this, root = std::string(lpszDriveRoot)] {
        Walk(root);
        Flush();
        std::lock_guard lock(m_mutex);
        m_bWalked = true;
        m_work.notify_all();
        m_rest.notify_all();
        m_ready.notify_all();
    });
}

CSweepAhead::~CSweepAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_room.notify_all();
    m_work.notify_all();
    m_rest.notify_all();
    m_ready.notify_all();
    m_walker.join();
    for (std::thread& reader : m_readers)
        reader.join();
}

bool CSweepAhead::Stopping() const
{
    return m_bStop || m_bCancel;
}

// The walk of ScanFolder, with the same events in the same order: each file
// of a folder in listing order, each subfolder walked where it is listed,
// and what could not be listed where the listing found out.
void CSweepAhead::Walk(const std::string& folder)
{
    std::shared_ptr<paths::DirectoryListing> listing = paths::DirectoryListing::Open(folder);
    int nError = !listing ? errno : listing->AtEnd() ? (listing->ReadError() ? listing->ReadError() : ENOENT) : 0;
    if (nError != 0) {
        // Missing or empty folders, and mounts of storage that is not fixed,
        // are passed over on purpose.
        if (nError != ENOENT && nError != EXDEV)
            Push(NotExamined(folder, ReasonText(StatusOfErrno(nError))));
        return;
    }
    while (std::optional<paths::ListedEntry> listed = listing->Next()) {
        if (Stopping())
            return;
        std::string path = folder + "\\" + std::string(listed->windowsName);
        if (listed->isDirectory && (listed->windowsName == "." || listed->windowsName == ".."))
            continue;
        if (m_isExcluded && m_isExcluded(path, listed->isDirectory)) {
            if (!Push(Excluded(std::move(path), listed->isDirectory)))
                return;
            continue;
        }
        if (listed->isDirectory) {
            if (IsTooDeep(path)) {
                Push(NotExamined(path, "too deep"));
            } else {
                Flush();
                Walk(path);
            }
            continue;
        }
        SweepEvent event;
        event.path = path;
        event.bListedAsRegular = listed->isRegularFile;
        event.entry.directory = listing->Directory();
        event.entry.linuxName = listed->linuxName;
        event.entry.windowsPath = std::move(path);
        event.entry.exists = true;
        if (!Push(std::move(event)))
            return;
    }
    if (listing->ReadError() != 0)
        Push(NotExamined(folder, "listed only part way: " + ReasonText(StatusOfErrno(listing->ReadError()))));
}

// Events go out in batches, so that the walk takes the lock once for many.
bool CSweepAhead::Push(SweepEvent event)
{
    m_batch.push_back(std::move(event));
    if (m_batch.size() >= BATCH)
        Flush();
    return !Stopping();
}

// Hands the batch to the readers and to Next, once there is room for it;
// before a subfolder is opened too, which can take a while on a cold disk.
void CSweepAhead::Flush()
{
    if (m_batch.empty())
        return;
    std::unique_lock lock(m_mutex);
    while (!Stopping() && m_events.size() + m_batch.size() > WINDOW) {
        // Woken once half the window is free, not for every event taken.
        m_bWalkerWaiting = true;
        m_room.wait_for(lock, POLL);
        m_bWalkerWaiting = false;
    }
    bool bWasEmpty = m_events.empty();
    for (SweepEvent& event : m_batch)
        m_events.push_back(std::move(event));
    m_batch.clear();
    if (m_nWaitingForWork > 0)
        m_work.notify_all();
    if (bWasEmpty && m_bNextWaiting)
        m_ready.notify_one();
}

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

// A read that had to go to the disk puts every reader to work; a long run
// of reads from the page cache sends all but one a processor back to rest.
void CSweepAhead::Examine(std::unique_lock<std::mutex>& lock, SweepEvent& event, Examiner& examiner)
{
    lock.unlock();
    bool bFromDisk = false;
    event.examined = ExamineEntry(std::move(event.entry), event.bListedAsRegular, examiner.pEngine,
                                  examiner.head.data(), &bFromDisk);
    lock.lock();
    event.bDone = true;
    if (bFromDisk) {
        m_nCachedInARow = 0;
        if (m_nWorking < READER_COUNT) {
            m_nWorking = READER_COUNT;
            m_rest.notify_all();
        }
    } else if (++m_nCachedInARow == CACHED_READS_TO_REST) {
        m_nWorking = m_nProcessors;
    }
    if (&event == &m_events.front() && m_bNextWaiting)
        m_ready.notify_one();
}

// Takes the files in the order of the walk and examines each with an engine
// of its own, while it is one of the readers at work.
void CSweepAhead::Read(int nIndex)
{
    Examiner examiner;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (Stopping())
            return;
        if (nIndex >= m_nWorking) {
            if (m_bWalked)
                return;
            m_rest.wait_for(lock, POLL);
            continue;
        }
        if (SweepEvent* pEvent = ClaimNextFile()) {
            Examine(lock, *pEvent, examiner);
            continue;
        }
        if (m_bWalked)
            return;
        m_nWaitingForWork++;
        m_work.wait_for(lock, POLL);
        m_nWaitingForWork--;
    }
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
    while (!Stopping() && (m_events.empty() ? !m_bWalked : !m_events.front().bDone)) {
        if (!m_events.empty() && m_nUnclaimed == m_nFirst && m_events.front().kind == SweepEvent::FILE) {
            m_nUnclaimed++;
            Examine(lock, m_events.front(), m_ownExaminer);
            continue;
        }
        m_bNextWaiting = true;
        m_ready.wait_for(lock, POLL);
        m_bNextWaiting = false;
    }
    if (Stopping() || m_events.empty())
        return nullptr;
    while (!m_events.empty() && m_events.front().bDone && m_taken.size() < BATCH) {
        m_taken.push_back(std::move(m_events.front()));
        m_events.pop_front();
        m_nFirst++;
    }
    m_nUnclaimed = std::max(m_nUnclaimed, m_nFirst);
    if (m_bWalkerWaiting && m_events.size() <= WINDOW / 2)
        m_room.notify_one();
    return &m_taken.front();
}
