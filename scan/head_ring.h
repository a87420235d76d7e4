// The heads of many files read through io_uring: for each file one linked
// chain of open (into a fixed file slot, never following a link) and read of
// the first FILE_HEAD_SIZE bytes, with a fixed number of chains in flight
// and a bounded number of kernel workers for what waits on the disk. A file
// stays in its slot until the slot's next open replaces it, or the ring
// ends; the slots take no descriptor of the process. A read that makes no
// progress for STALL (a FIFO put in place of a listed file waits for its
// writer) is cancelled. The heads' memory is touched only as reads fill it.
#pragma once

#include <liburing.h>

#include <cstdint>
#include <memory>
#include <vector>

class CHeadRing {
public:
    static constexpr long long STALL_NS = 1'000'000'000;

    CHeadRing() = default;
    // Waits for the chains in flight, cancelling those that stall.
    ~CHeadRing();
    CHeadRing(const CHeadRing&) = delete;
    CHeadRing& operator=(const CHeadRing&) = delete;

    // Sets up the ring and its buffers for nInFlight chains, with at most
    // nKernelWorkers kernel workers: 0, or the errno that refused them.
    int Start(unsigned nInFlight, unsigned nKernelWorkers);

    bool HasRoom() const { return !m_free.empty(); }
    bool Busy() const { return m_free.size() < m_slots.size(); }

    // Queues the chain for `name` in the open folder; pUser comes back with
    // its head. bNoAtime opens it without changing its access time.
    void Queue(int nFolder, const char* name, bool bNoAtime, void* pUser);

    // What a finished chain gives: the bytes read (head holds them, until
    // the next Reap) or the -errno of the open or the read (-ECANCELED for
    // a read that stalled), whether the open was refused, and whether it was
    // asked not to change the access time.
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
    enum Step : std::uint64_t { OPEN, READ, STEPS };
    static constexpr std::uint64_t CANCEL_TAG = ~std::uint64_t(0);
    struct Slot {
        void* pUser = nullptr;
        int nResult = 0;
        bool bOpenFailed = false;
        bool bNoAtime = false;
        int nPending = 0;
    };

    // Waits for a completion; where none comes within STALL, cancels the
    // reads in flight.
    void WaitOrCancelStalled();

    io_uring m_ring{};
    bool m_bReady = false;
    std::vector<Slot> m_slots;
    std::vector<unsigned> m_free;
    std::vector<Done> m_done;  // Reap's, kept to allocate nothing while reading
    std::unique_ptr<unsigned char[]> m_heads;
};
