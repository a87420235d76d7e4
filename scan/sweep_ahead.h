// The sweep of the drives with the files ahead read and examined by readers
// of their own, so that a cold disk has many reads in flight. A walker
// thread lists the folders depth-first, in listing order, as ScanFolder does;
// the readers examine the files it lists: through io_uring where the kernel
// grants it, a ring a thread, else by a pool of threads. Next hands out the
// events in the order of the walk, each file once its examination is done,
// and examines the next file itself when no reader has taken it yet. At most
// a fixed window of events is ahead of the one handed out, and at most a
// fixed number of descriptors is held for it, so neither memory nor
// descriptors grow with the tree. The readers are made once for a scan and
// serve each drive in turn; a cancel wakes every thread that waits.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/signature_engine.h"
#include "platform/kernel32/directory_listing.h"
#include "scan/cancel_flag.h"
#include "scan/head_ring.h"
#include "scan/read_ahead_kind.h"
#include "scan/scan.h"

struct SweepEvent {
    enum Kind { FILE, NOT_EXAMINED, EXCLUDED };
    Kind kind = FILE;
    std::string path;
    std::string reason;  // NOT_EXAMINED: why
    bool bListedAsRegular = false;
    bool bFolder = false;     // EXCLUDED: a folder was left out
    win::paths::Entry entry;  // FILE: the entry listed, until a reader takes it
    ExaminedFile examined;    // FILE: what the reader found
    bool bDone = false;
};

class CSweepAhead {
public:
    static constexpr int READER_COUNT = 32;
    // The ring readers: one a processor, up to RING_READERS, sharing the
    // chains in flight and the kernel workers between them.
    static constexpr int RING_READERS = 4;
    static constexpr unsigned RING_IN_FLIGHT = 256;
    static constexpr unsigned RING_KERNEL_WORKERS = 64;
    static constexpr std::size_t WINDOW = 512;
    static constexpr std::size_t BATCH = 32;
    // Reads from the page cache in a row after which the pool's readers
    // beyond one a processor go back to rest.
    static constexpr int CACHED_READS_TO_REST = 256;

    // Starts the reader of the kind asked for; the pool where the ring
    // cannot be set up, and fewer readers (at worst none: Next examines
    // every file itself) where threads cannot be made.
    // Leaves out, unopened, what isExcluded (when set) names.
    CSweepAhead(CCancelFlag& bCancel, ReadAheadKind kind,
                std::function<bool(const std::string&, bool)> isExcluded = {});
    // Stops the walker and the reader and waits for them.
    ~CSweepAhead();
    CSweepAhead(const CSweepAhead&) = delete;
    CSweepAhead& operator=(const CSweepAhead&) = delete;

    // Starts sweeping lpszDriveRoot once the drive before it is done; false,
    // with nothing swept, when no thread can be made for the walk.
    bool Sweep(LPCSTR lpszDriveRoot);
    // As Sweep, for the files named, in their order, each found by its name
    // in drive C:'s root folder, which is opened once for them all.
    bool SweepFiles(std::vector<NamedFile> files);

    // The next event of the drive's walk, valid until the next call; null at
    // the end of the walk or once the scan is cancelled.
    SweepEvent* Next();

private:
    // A head buffer and an engine of one thread's own.
    struct Examiner {
        Examiner();
        std::vector<unsigned char> head;
        CSignatureEngine engine{};
        CSignatureEngine* pEngine = nullptr;
    };

    void StartPool();
    void StartRing();
    void WakeAll();
    bool Stopping() const;
    // Starts the walker on walk() for the drive root; false when no thread
    // can be made for it.
    bool StartWalker(LPCSTR lpszDriveRoot, std::function<void()> walk);

    // The walker (scan/sweep_ahead_walk.cpp).
    // pParent: the listing that found the folder, null for a drive root.
    void Walk(const std::string& folder, const win::paths::DirectoryListing* pParent);
    std::shared_ptr<win::paths::DirectoryListing> OpenListing(const std::string& folder,
                                                              const win::paths::DirectoryListing* pParent);
    void WalkFiles();
    // The drive root, held as a folder of the walk; null, with errno, when
    // it cannot be opened.
    win::paths::DirectoryRef OpenRoot();
    bool Push(SweepEvent event);
    void Flush();
    void WaitForDescriptor(std::unique_lock<std::mutex>& lock);
    std::size_t DescriptorsHeld();

    // The readers (scan/sweep_ahead_read.cpp).
    void Read(int nIndex);
    void ReadThroughRing(CHeadRing& ring);
    // Examines a file whose chain is done; false when it is to be read
    // again through the ring, opened the way that changes its access time.
    bool FinishRingRead(const CHeadRing::Done& done, Examiner& examiner);
    SweepEvent* ClaimNextFile();
    // Examines the event claimed, with the lock released meanwhile.
    void Examine(std::unique_lock<std::mutex>& lock, SweepEvent& event, Examiner& examiner);
    // Examines the event without the lock; a file that cannot be opened for
    // want of descriptors is tried again once others are freed. True when
    // its bytes were not all in the page cache.
    bool ExamineUnlocked(SweepEvent& event, Examiner& examiner);
    void MarkDone(SweepEvent& event);
    // Waits, after the nAttempt-th try, for the window to free descriptors;
    // false once trying again is no use.
    bool WaitToRetry(std::unique_lock<std::mutex>& lock, int nAttempt);

    CCancelFlag& m_bCancel;
    const std::function<bool(const std::string&, bool)> m_isExcluded;
    std::atomic<bool> m_bStop{false};  // set under m_mutex, read by the walker without it

    std::mutex m_mutex;
    std::condition_variable m_room;   // the walker waits for room in the window
    std::condition_variable m_work;   // working readers wait for a file to examine
    std::condition_variable m_rest;   // the pool's readers beyond m_nWorking wait to be needed
    std::condition_variable m_ready;  // Next waits for the first event to be done
    std::condition_variable m_freed;  // an open refused for want of descriptors waits to try again
    std::deque<SweepEvent> m_events;  // the window, after the events Next took
    std::size_t m_nFirst = 0;         // the walk's number of m_events.front()
    std::size_t m_nUnclaimed = 0;     // the walk's number of the next event to examine
    bool m_bWalked = true;
    bool m_bWalkFailed = false;      // the walk ran out of memory
    std::string m_root;              // the drive being walked
    std::vector<NamedFile> m_files;  // the files that SweepFiles names
    int m_nReaders = 0;
    const int m_nProcessors = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, READER_COUNT);
    int m_nWorking = 0;  // the pool's readers 0 to m_nWorking - 1 examine files
    int m_nCachedInARow = 0;
    int m_nWaitingForWork = 0;
    bool m_bWalkerWaiting = false;
    bool m_bNextWaiting = false;
    Examiner m_ownExaminer;  // Next's, for the file that no reader took

    // Descriptors: every folder the walker opened that is still open, and
    // one for each file listed and not yet done with (an infected one stays
    // open until its removal), are held against m_nDescriptors.
    std::size_t m_nDescriptors = 0;
    std::vector<std::weak_ptr<const win::paths::DirectoryHandle>> m_folders;
    std::size_t m_nFiles = 0;       // files in the window and in m_taken
    std::size_t m_nBatchFiles = 0;  // the walker's, in m_batch
    std::size_t m_nTakenFiles = 0;  // Next's, in m_taken
    std::size_t m_nHeldByWalk = 0;  // the walker's count of what is held, never too low

    std::vector<SweepEvent> m_batch;  // the walker's, not yet handed on
    std::deque<SweepEvent> m_taken;   // Next's, the first one handed out last

    std::deque<CHeadRing> m_rings;
    bool m_bRing = false;

    std::thread m_walker;
    std::vector<std::thread> m_readers;
};
