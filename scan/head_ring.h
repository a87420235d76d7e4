// The heads of many files read through io_uring: for each file one linked
// chain of open (into a fixed file slot, never following a link), read of
// the first FILE_HEAD_SIZE bytes and close, with up to IN_FLIGHT chains in
// flight and a bounded number of kernel workers for what waits on the disk.
// The fixed slots take no descriptor of the process.
#pragma once

#include <liburing.h>

#include <cstdint>
#include <vector>

class CHeadRing {
public:
    static constexpr unsigned IN_FLIGHT = 256;
    static constexpr unsigned KERNEL_WORKERS = 32;

    CHeadRing() = default;
    ~CHeadRing();
    CHeadRing(const CHeadRing&) = delete;
    CHeadRing& operator=(const CHeadRing&) = delete;

    // Sets up the ring and its buffers: 0, or the errno that refused them.
    int Start();

    bool HasRoom() const { return !m_free.empty(); }
    bool Busy() const { return m_free.size() < IN_FLIGHT; }

    // Queues the chain for `name` in the open folder; pUser comes back with
    // its head. bNoAtime opens it without changing its access time.
    void Queue(int nFolder, const char* name, bool bNoAtime, void* pUser);

    // What a finished chain gives: the bytes read (head holds them, until
    // the next Reap) or the -errno of the open or the read, whether the open
    // was refused, and whether it was asked not to change the access time.
    struct Done {
        void* pUser;
        unsigned char* pHead;
        int nResult;
        bool bOpenFailed;
        bool bNoAtime;
    };
    // Submits what is queued and gives every chain finished since, waiting
    // for at least one when bWait and any is in flight.
    const std::vector<Done>& Reap(bool bWait);

private:
    enum Step : std::uint64_t { OPEN, READ, CLOSE, STEPS };
    struct Slot {
        void* pUser = nullptr;
        int nResult = 0;
        bool bOpenFailed = false;
        bool bNoAtime = false;
        int nPending = 0;
    };

    io_uring m_ring{};
    bool m_bReady = false;
    std::vector<Slot> m_slots;
    std::vector<unsigned> m_free;
    std::vector<Done> m_done;  // Reap's, kept to allocate nothing while reading
    std::vector<unsigned char> m_heads;
};
