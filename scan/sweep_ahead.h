// The sweep of one drive with the files ahead read and examined by a pool of
// readers, so that a cold disk has many reads in flight. A walker thread
// lists the folders depth-first, in listing order, as ScanFolder does; the
// readers examine the files it lists; Next hands out the events in the order
// of the walk, each file once its examination is done, and examines the
// next file itself when no reader has taken it yet. At most a fixed window
// of events is ahead of the one handed out, so memory does not grow with
// the tree. While the files come from the page cache, only as many readers
// work as there are processors; a read that has to go to the disk wakes
// them all.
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
    static constexpr std::size_t WINDOW = 512;
    static constexpr std::size_t BATCH = 32;
    // Reads from the page cache in a row after which the readers beyond one
    // a processor go back to rest.
    static constexpr int CACHED_READS_TO_REST = 256;

    // Starts sweeping lpszDriveRoot at once; stops early once bCancel is set.
    // Leaves out, unopened, what isExcluded (when set) names.
    CSweepAhead(LPCSTR lpszDriveRoot, const std::atomic<BOOL>& bCancel,
                std::function<bool(const std::string&, bool)> isExcluded = {});
    // Stops the walker and every reader and waits for them.
    ~CSweepAhead();
    CSweepAhead(const CSweepAhead&) = delete;
    CSweepAhead& operator=(const CSweepAhead&) = delete;

    // The next event of the walk, valid until the next call; null at the end
    // of the walk or once the sweep is cancelled.
    SweepEvent* Next();

private:
    // A head buffer and an engine of one thread's own.
    struct Examiner {
        Examiner();
        std::vector<unsigned char> head;
        CSignatureEngine engine{};
        CSignatureEngine* pEngine = nullptr;
    };

    void Walk(const std::string& folder);
    bool Push(SweepEvent event);
    void Flush();
    void Read(int nIndex);
    // Examines the event claimed, with the lock released meanwhile.
    void Examine(std::unique_lock<std::mutex>& lock, SweepEvent& event, Examiner& examiner);
    SweepEvent* ClaimNextFile();
    bool Stopping() const;

    const std::atomic<BOOL>& m_bCancel;
    const std::function<bool(const std::string&, bool)> m_isExcluded;
    std::atomic<bool> m_bStop{false};

    std::mutex m_mutex;
    std::condition_variable m_room;   // the walker waits for room in the window
    std::condition_variable m_work;   // working readers wait for a file to examine
    std::condition_variable m_rest;   // the readers beyond m_nWorking wait to be needed
    std::condition_variable m_ready;  // Next waits for the first event to be done
    std::deque<SweepEvent> m_events;  // the window, after the events Next took
    std::size_t m_nFirst = 0;         // the walk's number of m_events.front()
    std::size_t m_nUnclaimed = 0;     // the walk's number of the next event to examine
    bool m_bWalked = false;
    const int m_nProcessors = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, READER_COUNT);
    int m_nWorking;  // readers 0 to m_nWorking - 1 examine files
    int m_nCachedInARow = 0;
    int m_nWaitingForWork = 0;
    bool m_bWalkerWaiting = false;
    bool m_bNextWaiting = false;
    Examiner m_ownExaminer;  // Next's, for the file that no reader took

    std::vector<SweepEvent> m_batch;  // the walker's, not yet handed on
    std::deque<SweepEvent> m_taken;   // Next's, the first one handed out last

    std::thread m_walker;
    std::vector<std::thread> m_readers;
};
