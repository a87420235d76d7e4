/*
 * Reads file heads in batches through io_uring. Each slot queues an open into its own fixed-file
 * entry, linked to a read of FILE_HEAD_SIZE bytes into its own part of one shared buffer. Start
 * must have succeeded before Queue, and Queue needs a free slot. Reap submits, gathers completions
 * and frees a slot only once all its steps have completed, reporting the read's byte count or the
 * open's error. When nothing completes within STALL_NS, the pending reads are cancelled.
 */
#include "scan/head_ring.h"

#include <fcntl.h>

#include <cerrno>

#include "engine/file_head.h"

namespace {

// O_NOFOLLOW and O_NONBLOCK keep a link from being followed and a FIFO from blocking the open.
constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

}  // namespace

CHeadRing::~CHeadRing()
{
    // A ring that was never set up is not torn down; otherwise pending steps are reaped first, so
    // the kernel stops writing into m_heads before it goes.
    if (!m_bReady)
        return;
    while (Busy())
        Reap(true);
    io_uring_queue_exit(&m_ring);
}

int CHeadRing::Start(unsigned nInFlight, unsigned nKernelWorkers)
{
    m_slots.resize(nInFlight);
    m_heads = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(nInFlight) * FILE_HEAD_SIZE);
    m_free.reserve(nInFlight);
    m_done.reserve(nInFlight);
    // Pushed in reverse so the first Queue takes slot 0.
    for (unsigned nSlot = nInFlight; nSlot > 0; nSlot--)
        m_free.push_back(nSlot - 1);
    int nResult = io_uring_queue_init(STEPS * nInFlight, &m_ring, 0);
    if (nResult < 0)
        return -nResult;
    // Set before files are registered, so the destructor still exits the ring when registration
    // fails.
    m_bReady = true;
    nResult = io_uring_register_files_sparse(&m_ring, nInFlight);
    if (nResult < 0)
        return -nResult;
    unsigned workers[2] = {nKernelWorkers, 0};  // bounded, unbounded (kept as it is)
    io_uring_register_iowq_max_workers(&m_ring, workers);
    return 0;
}

void CHeadRing::Queue(int nFolder, const char* name, bool bNoAtime, void* pUser)
{
    unsigned nSlot = m_free.back();
    m_free.pop_back();
    Slot& slot = m_slots[nSlot];
    slot = Slot{};
    slot.pUser = pUser;
    slot.bNoAtime = bNoAtime;
    slot.nPending = STEPS;
    // Each slot owns STEPS consecutive tags, so tag / STEPS gives the slot and tag % STEPS the
    // step; e.g. slot 3's read carries 3 * STEPS + READ.
    std::uint64_t nTag = std::uint64_t(nSlot) * STEPS;

    // The open replaces the file the slot held before; a failed open cancels the read.
    io_uring_sqe* open = io_uring_get_sqe(&m_ring);
    io_uring_prep_openat_direct(open, nFolder, name, OPEN_FLAGS | (bNoAtime ? O_NOATIME : 0), 0, nSlot);
    open->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(open, nTag + OPEN);
    io_uring_sqe* read = io_uring_get_sqe(&m_ring);
    io_uring_prep_read(read, static_cast<int>(nSlot), m_heads.get() + std::size_t(nSlot) * FILE_HEAD_SIZE,
                       FILE_HEAD_SIZE, 0);
    // The read names the slot's direct descriptor by its index, not a process descriptor.
    read->flags |= IOSQE_FIXED_FILE;
    io_uring_sqe_set_data64(read, nTag + READ);
}

void CHeadRing::WaitOrCancelStalled()
{
    __kernel_timespec stall{STALL_NS / 1'000'000'000, STALL_NS % 1'000'000'000};
    io_uring_cqe* cqe = nullptr;
    // Returns at once unless the wait timed out with no completion.
    if (io_uring_submit_and_wait_timeout(&m_ring, &cqe, 1, &stall, nullptr) != -ETIME)
        return;
    for (unsigned nSlot = 0; nSlot < m_slots.size(); nSlot++) {
        if (m_slots[nSlot].nPending == 0)
            continue;
        io_uring_sqe* cancel = io_uring_get_sqe(&m_ring);
        io_uring_prep_cancel64(cancel, std::uint64_t(nSlot) * STEPS + READ, 0);
        // Cancel requests carry CANCEL_TAG so that Reap skips their own completions.
        io_uring_sqe_set_data64(cancel, CANCEL_TAG);
    }
    io_uring_submit(&m_ring);
}

const std::vector<CHeadRing::Done>& CHeadRing::Reap(bool bWait)
{
    if (bWait && Busy())
        WaitOrCancelStalled();
    else
        io_uring_submit(&m_ring);

    // The returned list is reused, so it holds only until the next Reap.
    m_done.clear();
    unsigned nHead;
    unsigned nSeen = 0;
    io_uring_cqe* cqe;
    io_uring_for_each_cqe(&m_ring, nHead, cqe)
    {
        nSeen++;
        std::uint64_t nTag = io_uring_cqe_get_data64(cqe);
        if (nTag == CANCEL_TAG)
            continue;
        unsigned nSlot = static_cast<unsigned>(nTag / STEPS);
        Slot& slot = m_slots[nSlot];
        // An open's error is kept and not overwritten by the read the link then cancels; after a
        // good open, the read's result is what is reported.
        if (nTag % STEPS == OPEN && cqe->res < 0) {
            slot.nResult = cqe->res;
            slot.bOpenFailed = true;
        } else if (nTag % STEPS == READ && !slot.bOpenFailed) {
            slot.nResult = cqe->res;
        }
        // The slot is freed only after all its steps complete, so its buffer and fixed-file entry
        // are never reused while the kernel may still touch them.
        if (--slot.nPending == 0) {
            m_done.push_back(Done{slot.pUser, m_heads.get() + std::size_t(nSlot) * FILE_HEAD_SIZE, slot.nResult,
                                  slot.bOpenFailed, slot.bNoAtime});
            m_free.push_back(nSlot);
        }
    }
    // Consumes every completion seen, cancel completions included, in one step.
    io_uring_cq_advance(&m_ring, nSeen);
    return m_done;
}
