#include "scan/sweep_ahead.h"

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

CSweepAhead::CSweepAhead(LPCSTR lpszDriveRoot, const std::atomic<BOOL>& bCancel) : m_bCancel(bCancel)
{
    for (int i = 0; i < READER_COUNT; i++)
        m_readers.emplace_back([this] { Read(); });
    m_walker = std::thread([this, root = std::string(lpszDriveRoot)] {
        Walk(root);
        std::lock_guard lock(m_mutex);
        m_bWalked = true;
        m_work.notify_all();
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
    while (!Stopping() && m_events.size() >= WINDOW)
        m_room.wait_for(lock, POLL);
    if (Stopping())
        return false;
    bool bFile = event.kind == SweepEvent::FILE;
    m_events.push_back(std::move(event));
    if (bFile)
        m_work.notify_one();
    else if (m_events.size() == 1)
        m_ready.notify_one();
    return true;
}

// Takes the files in the order of the walk and examines each with an engine
// of its own.
void CSweepAhead::Read()
{
    std::vector<unsigned char> head(FILE_HEAD_SIZE);
    CSignatureEngine engine{};
    if (g_pEngine != nullptr)
        engine = *g_pEngine;
    CSignatureEngine* pEngine = g_pEngine != nullptr ? &engine : nullptr;

    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!Stopping() && !m_bWalked && m_nUnclaimed == m_nFirst + m_events.size())
            m_work.wait_for(lock, POLL);
        if (Stopping() || m_nUnclaimed == m_nFirst + m_events.size())
            return;
        SweepEvent& event = m_events[m_nUnclaimed++ - m_nFirst];
        if (event.kind != SweepEvent::FILE)
            continue;
        lock.unlock();
        event.examined = ExamineEntry(std::move(event.entry), event.bListedAsRegular, pEngine, head.data());
        lock.lock();
        event.bDone = true;
        if (&event == &m_events.front())
            m_ready.notify_one();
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
        m_room.notify_one();
    }
    while (!Stopping() && (m_events.empty() ? !m_bWalked : !m_events.front().bDone))
        m_ready.wait_for(lock, POLL);
    if (Stopping() || m_events.empty())
        return nullptr;
    m_bHandedOut = true;
    return &m_events.front();
}
