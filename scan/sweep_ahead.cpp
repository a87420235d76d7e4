#include "scan/sweep_ahead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "engine/file_head.h"
#include "platform/kernel32/error_code.h"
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

}  // namespace

CSweepAhead::Examiner::Examiner() : head(FILE_HEAD_SIZE)
{
    if (g_pEngine != nullptr) {
        engine = *g_pEngine;
        pEngine = &engine;
    }
}

CSweepAhead::CSweepAhead(LPCSTR lpszDriveRoot, const std::atomic<BOOL>& bCancel) : m_bCancel(bCancel)
{
    m_nWorking = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, READER_COUNT);
    for (int i = 0; i < READER_COUNT; i++)
        m_readers.emplace_back([this, i] { Read(i); });
    m_walker = std::thread([this, root = std::string(lpszDriveRoot)] {
        Walk(root);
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
            Push(NotExamined(folder, ReasonText(ErrorCodeOf(nError))));
        return;
    }
    while (std::optional<paths::ListedEntry> listed = listing->Next()) {
        if (Stopping())
            return;
        std::string path = folder + "\\" + std::string(listed->windowsName);
        if (listed->isDirectory) {
            if (listed->windowsName == "." || listed->windowsName == "..")
                continue;
            if (IsTooDeep(path))
                Push(NotExamined(path, "too deep"));
            else
                Walk(path);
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
        Push(NotExamined(folder, "listed only part way: " + ReasonText(ErrorCodeOf(listing->ReadError()))));
}

bool CSweepAhead::Push(SweepEvent event)
{
    std::unique_lock lock(m_mutex);
    while (!Stopping() && m_events.size() >= WINDOW) {
        m_bWalkerWaiting = true;
        m_room.wait_for(lock, POLL);
        m_bWalkerWaiting = false;
    }
    if (Stopping())
        return false;
    bool bFile = event.kind == SweepEvent::FILE;
    m_events.push_back(std::move(event));
    if (bFile && m_nWaitingForWork > 0)
        m_work.notify_one();
    if (m_events.size() == 1 && m_bNextWaiting)
        m_ready.notify_one();
    return true;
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
    } else if (++m_nCachedInARow >= CACHED_READS_TO_REST) {
        m_nWorking = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, READER_COUNT);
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

SweepEvent* CSweepAhead::Next()
{
    std::unique_lock lock(m_mutex);
    if (m_bHandedOut) {
        m_events.pop_front();
        m_nFirst++;
        m_nUnclaimed = std::max(m_nUnclaimed, m_nFirst);
        m_bHandedOut = false;
        if (m_bWalkerWaiting)
            m_room.notify_one();
    }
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
    m_bHandedOut = true;
    return &m_events.front();
}
