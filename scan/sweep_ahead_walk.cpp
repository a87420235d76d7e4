// The walker of the sweep that reads ahead: lists the folders and hands the
// files on in batches, holding no more descriptors than it may.
#include <fcntl.h>

#include <cassert>
#include <cerrno>
#include <chrono>

#include "platform/base/errno_status.h"
#include "scan/descriptor_limit.h"
#include "scan/folder_depth.h"
#include "scan/sweep_ahead.h"

using namespace win;

namespace {

// Tries of an open refused for want of descriptors, about five seconds in all.
constexpr int OPEN_TRIES = 12;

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

// The walk of ScanFolder, with the same events in the same order: each file
// of a folder in listing order, each subfolder walked where it is listed,
// and what could not be listed where the listing found out. A subfolder is
// listed through the open folder of the listing that found it.
void CSweepAhead::Walk(const std::string& folder, const paths::DirectoryListing* pParent)
{
    std::shared_ptr<paths::DirectoryListing> listing = OpenListing(folder, pParent);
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
                Walk(path, listing.get());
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

// The walk of the files named: each in its place, as the folder's walk
// hands on a file it lists, found by its name in the open drive root.
void CSweepAhead::WalkFiles()
{
    paths::DirectoryRef root = OpenRoot();
    int nRootError = errno;
    for (NamedFile& file : m_files) {
        if (Stopping())
            return;
        if (m_isExcluded && m_isExcluded(file.path, false)) {
            if (!Push(Excluded(std::move(file.path), false)))
                return;
            continue;
        }
        if (!root) {
            if (!Push(NotExamined(std::move(file.path), ReasonText(StatusOfErrno(nRootError)))))
                return;
            continue;
        }
        SweepEvent event;
        event.path = file.path;
        event.bListedAsRegular = file.bRegular;
        event.entry.directory = root;
        event.entry.linuxName = std::move(file.linuxName);
        event.entry.windowsPath = std::move(file.path);
        event.entry.exists = true;
        if (!Push(std::move(event)))
            return;
    }
}

paths::DirectoryRef CSweepAhead::OpenRoot()
{
    Flush();
    std::unique_lock lock(m_mutex);
    WaitForDescriptor(lock);
    auto root = std::make_shared<paths::DirectoryHandle>();
    root->fd = paths::OpenDriveRoot(m_root[0], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!root->fd.Valid())
        return nullptr;
    root->windowsPath = m_root;
    m_folders.push_back(root);
    m_nHeldByWalk++;
    return root;
}

// Lists the folder once a descriptor is free for it; an open refused for
// want of descriptors is tried again once the window has freed some.
std::shared_ptr<paths::DirectoryListing> CSweepAhead::OpenListing(const std::string& folder,
                                                                  const paths::DirectoryListing* pParent)
{
    Flush();
    std::unique_lock lock(m_mutex);
    WaitForDescriptor(lock);
    for (int nAttempt = 1;; nAttempt++) {
        lock.unlock();
        std::shared_ptr<paths::DirectoryListing> listing =
            pParent ? paths::DirectoryListing::OpenSubdirectory(*pParent) : paths::DirectoryListing::Open(folder);
        int nError = errno;
        lock.lock();
        if (listing) {
            m_folders.push_back(listing->Directory());
            m_nHeldByWalk++;
            return listing;
        }
        if (!OutOfDescriptors(nError) || !WaitToRetry(lock, nAttempt)) {
            errno = nError;
            return nullptr;
        }
    }
}

// Events go out in batches, so that the walk takes the lock once for many;
// a batch goes out early when its files would hold more descriptors than
// are free.
bool CSweepAhead::Push(SweepEvent event)
{
    bool bFile = event.kind == SweepEvent::FILE;
    if (bFile && m_nHeldByWalk + m_nBatchFiles >= m_nDescriptors) {
        Flush();
        std::unique_lock lock(m_mutex);
        WaitForDescriptor(lock);
    }
    m_batch.push_back(std::move(event));
    m_nBatchFiles += bFile;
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
        m_bWalkerWaiting = true;
        m_room.wait(lock);
        m_bWalkerWaiting = false;
    }
    // The window stays within its bound but when a stop ends the walk.
    assert(m_events.size() + m_batch.size() <= WINDOW || Stopping());
    bool bWasEmpty = m_events.empty();
    for (SweepEvent& event : m_batch)
        m_events.push_back(std::move(event));
    m_batch.clear();
    m_nFiles += m_nBatchFiles;
    m_nHeldByWalk += m_nBatchFiles;
    m_nBatchFiles = 0;
    if (m_nWaitingForWork > 0)
        m_work.notify_all();
    if (bWasEmpty && m_bNextWaiting)
        m_ready.notify_one();
}

// The descriptors held now: the folders still open, and one for each file
// handed on and not yet done with.
std::size_t CSweepAhead::DescriptorsHeld()
{
    std::erase_if(m_folders, [](const auto& folder) { return folder.expired(); });
    return m_folders.size() + m_nFiles;
}

// Waits, with the batch handed on, until one more descriptor may be held;
// goes on at once where nothing handed on is left to free one (the folders
// being walked are all there is).
void CSweepAhead::WaitForDescriptor(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        m_nHeldByWalk = DescriptorsHeld();
        if (m_nHeldByWalk < m_nDescriptors || m_nFiles == 0 || Stopping())
            return;
        m_bWalkerWaiting = true;
        m_room.wait(lock);
        m_bWalkerWaiting = false;
    }
}

bool CSweepAhead::WaitToRetry(std::unique_lock<std::mutex>& lock, int nAttempt)
{
    if (nAttempt >= OPEN_TRIES || Stopping())
        return false;
    m_freed.wait_for(lock, std::chrono::milliseconds(10 << std::min(nAttempt, 6)));
    return !Stopping();
}
