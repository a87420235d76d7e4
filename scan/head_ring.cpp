#include "scan/head_ring.h"

#include <fcntl.h>

#include "engine/file_head.h"

namespace {

constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

}  // namespace

CHeadRing::~CHeadRing()
{
    if (m_bReady)
        io_uring_queue_exit(&m_ring);
}

int CHeadRing::Start()
{
    m_slots.resize(IN_FLIGHT);
    m_heads.resize(std::size_t(IN_FLIGHT) * FILE_HEAD_SIZE);
    m_free.reserve(IN_FLIGHT);
    m_done.reserve(IN_FLIGHT);
    for (unsigned nSlot = IN_FLIGHT; nSlot > 0; nSlot--)
        m_free.push_back(nSlot - 1);
    int nResult = io_uring_queue_init(STEPS * IN_FLIGHT, &m_ring, 0);
    if (nResult < 0)
        return -nResult;
    m_bReady = true;
    nResult = io_uring_register_files_sparse(&m_ring, IN_FLIGHT);
    if (nResult < 0)
        return -nResult;
    unsigned workers[2] = {KERNEL_WORKERS, 0};  // bounded, unbounded (kept as it is)
    io_uring_register_iowq_max_workers(&m_ring, workers);
    return 0;
}

void CHeadRing::Queue(int nFolder, const char* name, bool bNoAtime, void* pUser)
{
    unsigned nSlot = m_free.back();
    m_free.pop_back();
    m_slots[nSlot] = Slot{pUser, 0, false, bNoAtime, STEPS};
    std::uint64_t nTag = std::uint64_t(nSlot) * STEPS;

    // A failed open cancels the read and the close; a failed read still closes.
    io_uring_sqe* open = io_uring_get_sqe(&m_ring);
    io_uring_prep_openat_direct(open, nFolder, name, OPEN_FLAGS | (bNoAtime ? O_NOATIME : 0), 0, nSlot);
    open->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(open, nTag + OPEN);
    io_uring_sqe* read = io_uring_get_sqe(&m_ring);
    io_uring_prep_read(read, static_cast<int>(nSlot), m_heads.data() + std::size_t(nSlot) * FILE_HEAD_SIZE,
                       FILE_HEAD_SIZE, 0);
    read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    io_uring_sqe_set_data64(read, nTag + READ);
    io_uring_sqe* close = io_uring_get_sqe(&m_ring);
    io_uring_prep_close_direct(close, nSlot);
    io_uring_sqe_set_data64(close, nTag + CLOSE);
}

const std::vector<CHeadRing::Done>& CHeadRing::Reap(bool bWait)
{
    if (bWait && Busy())
        io_uring_submit_and_wait(&m_ring, 1);
    else
        io_uring_submit(&m_ring);

    m_done.clear();
    unsigned nHead;
    unsigned nSeen = 0;
    io_uring_cqe* cqe;
    io_uring_for_each_cqe(&m_ring, nHead, cqe)
    {
        std::uint64_t nTag = io_uring_cqe_get_data64(cqe);
        unsigned nSlot = static_cast<unsigned>(nTag / STEPS);
        Slot& slot = m_slots[nSlot];
        if (nTag % STEPS == OPEN && cqe->res < 0) {
            slot.nResult = cqe->res;
            slot.bOpenFailed = true;
        } else if (nTag % STEPS == READ && !slot.bOpenFailed) {
            slot.nResult = cqe->res;
        }
        if (--slot.nPending == 0) {
            m_done.push_back(Done{slot.pUser, m_heads.data() + std::size_t(nSlot) * FILE_HEAD_SIZE, slot.nResult,
                                  slot.bOpenFailed, slot.bNoAtime});
            m_free.push_back(nSlot);
        }
        nSeen++;
    }
    io_uring_cq_advance(&m_ring, nSeen);
    return m_done;
}
