// The sweep of one drive with the files ahead read and examined by a pool of
// readers, so that a cold disk has many reads in flight. A walker thread
// lists the folders depth-first, in listing order, as ScanFolder does; the
// readers examine the files it lists; Next hands out the events in the order
// of the walk, each file once its examination is done. At most a fixed
// window of events is ahead of the one handed out, so memory does not grow
// with the tree.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel32/directory_listing.h"
#include "scan/scan.h"

struct SweepEvent {
    enum Kind { FILE, NOT_EXAMINED };
    Kind kind = FILE;
    std::string path;
    std::string reason;  // NOT_EXAMINED: why
    bool bListedAsRegular = false;
    win::paths::Entry entry;  // FILE: the entry listed, until a reader takes it
    ExaminedFile examined;    // FILE: what the reader found
    bool bDone = false;
};

class CSweepAhead {
public:
    static constexpr int READER_COUNT = 32;
    static constexpr std::size_t WINDOW = 512;

    // Starts sweeping lpszDriveRoot at once; stops early once bCancel is set.
    CSweepAhead(LPCSTR lpszDriveRoot, const std::atomic<BOOL>& bCancel);
    // Stops the walker and every reader and waits for them.
    ~CSweepAhead();
    CSweepAhead(const CSweepAhead&) = delete;
    CSweepAhead& operator=(const CSweepAhead&) = delete;

    // The next event of the walk, valid until the next call; null at the end
    // of the walk or once the sweep is cancelled.
    SweepEvent* Next();

private:
    void Walk(const std::string& folder);
    bool Push(SweepEvent event);
    void Read();
    bool Stopping() const;

    const std::atomic<BOOL>& m_bCancel;
    std::atomic<bool> m_bStop{false};

    std::mutex m_mutex;
    std::condition_variable m_room;   // the walker waits for room in the window
    std::condition_variable m_work;   // readers wait for a file to examine
    std::condition_variable m_ready;  // Next waits for the first event to be done
    std::deque<SweepEvent> m_events;  // from the event handed out last on
    std::size_t m_nFirst = 0;         // the walk's number of m_events.front()
    std::size_t m_nUnclaimed = 0;     // the walk's number of the next event for a reader
    bool m_bHandedOut = false;        // m_events.front() was handed out by Next
    bool m_bWalked = false;

    std::thread m_walker;
    std::vector<std::thread> m_readers;
};
