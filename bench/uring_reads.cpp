#include "bench/uring_reads.h"

#include <liburing.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/folder_walk.h"

namespace {

// Files listed before the walk submits their chains.
constexpr unsigned SUBMIT_BATCH = 8;
// Kernel workers for the opens that cannot finish without the disk.
constexpr unsigned OPEN_WORKERS = 32;

enum Step : std::uint64_t { OPEN, READ, CLOSE, STEPS };

// One listed file from its chain's submission to its consumption.
struct Slot {
    FolderRef folder;
    char name[256];
    int got = -1;
    int pending = 0;  // completions still to come
};

class UringReader {
public:
    UringReader() : m_slots(WINDOW), m_heads(WINDOW * HEAD_SIZE) {}

    ~UringReader()
    {
        if (m_ready)
            io_uring_queue_exit(&m_ring);
    }

    UringReader(const UringReader&) = delete;
    UringReader& operator=(const UringReader&) = delete;

    // Sets up the ring with one fixed file slot per window place; 0 or -errno.
    int Start()
    {
        int error = io_uring_queue_init(STEPS * WINDOW, &m_ring, 0);
        if (error < 0)
            return error;
        m_ready = true;
        error = io_uring_register_files_sparse(&m_ring, WINDOW);
        if (error < 0)
            return error;
        unsigned workers[2] = {OPEN_WORKERS, 0};  // bounded, unbounded (kept)
        io_uring_register_iowq_max_workers(&m_ring, workers);
        return 0;
    }

    // Queues the chain of one file, first consuming the oldest head while the window is full.
    void List(const FolderRef& folder, const char* name)
    {
        while (m_listed - m_consumed == WINDOW)
            Complete(true);
        unsigned place = m_listed % WINDOW;
        Slot& slot = m_slots[place];
        slot.folder = folder;
        std::strncpy(slot.name, name, sizeof slot.name - 1);
        slot.name[sizeof slot.name - 1] = '\0';
        slot.got = -1;
        slot.pending = STEPS;

        // A failed open cancels the rest; a short read still closes.
        io_uring_sqe* openStep = io_uring_get_sqe(&m_ring);
        io_uring_prep_openat_direct(openStep, folder->Fd(), slot.name, HEAD_OPEN_FLAGS & ~O_CLOEXEC, 0, place);
        openStep->flags |= IOSQE_IO_LINK;
        io_uring_sqe_set_data64(openStep, Tag(OPEN));
        io_uring_sqe* readStep = io_uring_get_sqe(&m_ring);
        io_uring_prep_read(readStep, static_cast<int>(place), HeadOf(place), HEAD_SIZE, 0);
        readStep->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
        io_uring_sqe_set_data64(readStep, Tag(READ));
        io_uring_sqe* closeStep = io_uring_get_sqe(&m_ring);
        io_uring_prep_close_direct(closeStep, place);
        io_uring_sqe_set_data64(closeStep, Tag(CLOSE));
        m_listed++;

        if (++m_unsubmitted == SUBMIT_BATCH)
            Complete(false);
    }

    HeadDigest Finish()
    {
        while (m_consumed < m_listed)
            Complete(true);
        return m_digest;
    }

private:
    std::uint64_t Tag(Step step) const { return m_listed * STEPS + step; }
    char* HeadOf(std::uint64_t index) { return m_heads.data() + (index % WINDOW) * HEAD_SIZE; }

    // Submits what is queued, takes the completions (waiting for one when
    // asked) and consumes the heads that are next in walk order.
    void Complete(bool wait)
    {
        if (wait)
            io_uring_submit_and_wait(&m_ring, 1);
        else if (m_unsubmitted > 0)
            io_uring_submit(&m_ring);
        m_unsubmitted = 0;

        unsigned head;
        unsigned seen = 0;
        io_uring_cqe* cqe;
        io_uring_for_each_cqe(&m_ring, head, cqe)
        {
            std::uint64_t tag = io_uring_cqe_get_data64(cqe);
            Slot& slot = m_slots[(tag / STEPS) % WINDOW];
            if (tag % STEPS == READ)
                slot.got = cqe->res;
            slot.pending--;
            seen++;
        }
        io_uring_cq_advance(&m_ring, seen);

        for (; m_consumed < m_listed; m_consumed++) {
            Slot& slot = m_slots[m_consumed % WINDOW];
            if (slot.pending > 0)
                break;
            if (slot.got >= 0)
                m_digest.Add(HeadOf(m_consumed), static_cast<std::size_t>(slot.got));
            slot.folder.reset();
        }
    }

    io_uring m_ring{};
    bool m_ready = false;
    std::vector<Slot> m_slots;
    std::vector<char> m_heads;
    std::uint64_t m_listed = 0;
    std::uint64_t m_consumed = 0;
    unsigned m_unsubmitted = 0;
    HeadDigest m_digest;
};

}  // namespace

std::optional<HeadDigest> ReadWithUring(const std::filesystem::path& root)
{
    UringReader reader;
    if (int error = reader.Start(); error < 0) {
        std::fprintf(stderr, "io_uring: %s\n", std::strerror(-error));
        return std::nullopt;
    }
    WalkFolders(root, [&reader](const FolderRef& folder, const char* name) { reader.List(folder, name); });
    return reader.Finish();
}
