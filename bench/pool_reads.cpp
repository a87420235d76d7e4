/*
 * Reads file heads on a pool of threads while the walking thread lists files into a ring of WINDOW
 * slots and consumes finished heads strictly in listing order. A slot's head buffer sits at the
 * same ring index, and its FolderRef keeps the folder open until the head is consumed. The walker
 * alone advances m_listed and m_consumed; readers claim indexes under m_mutex and report
 * completion through the slot's atomic done flag.
 */
#include "bench/pool_reads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/folder_walk.h"

namespace {

// Opens, checks and reads one file by its folder and name; the bytes read, or -1.
ssize_t ReadHead(int folder, const char* name, char* head)
{
    int file = ::openat(folder, name, HEAD_OPEN_FLAGS);
    if (file < 0)
        return -1;
    struct stat info {};
    // Stays -1 when fstat fails or the opened entry is not a regular file, and such a file is then
    // left out of the digest.
    ssize_t got = -1;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode))
        got = ::read(file, head, HEAD_SIZE);
    ::close(file);
    return got;
}

// One listed file from the hand-over to its consumption.
struct Slot {
    FolderRef folder;
    char name[256];
    ssize_t got = -1;
    std::atomic<bool> done{false};
};

class ReaderPool {
public:
    explicit ReaderPool(int threads) : m_slots(WINDOW), m_heads(WINDOW * HEAD_SIZE)
    {
        for (int i = 0; i < threads; i++)
            m_readers.emplace_back([this] { ReadListed(); });
    }

    ~ReaderPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& reader : m_readers)
            reader.join();
    }

    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // Hands a file to the readers, first consuming the oldest head while the window is full.
    void List(const FolderRef& folder, const char* name)
    {
        // The ring is full when the walk is WINDOW files ahead; the oldest slot is consumed before
        // its index is reused, so no reader is still writing into it.
        while (m_listed - m_consumed == WINDOW)
            ConsumeOldest();
        Slot& slot = m_slots[m_listed % WINDOW];
        slot.folder = folder;
        std::strncpy(slot.name, name, sizeof slot.name - 1);
        slot.name[sizeof slot.name - 1] = '\0';
        {
            std::lock_guard lock(m_mutex);
            // The slot is filled before m_handed is raised under the mutex, so a reader that
            // claims this index finds its folder and name set.
            m_handed = ++m_listed;
        }
        m_work.notify_one();
        // Takes the heads already finished, in order, without blocking, so the digest keeps up
        // while the walk continues.
        while (m_consumed < m_listed && m_slots[m_consumed % WINDOW].done.load(std::memory_order_acquire))
            ConsumeOldest();
    }

    HeadDigest Finish()
    {
        while (m_consumed < m_listed)
            ConsumeOldest();
        return m_digest;
    }

private:
    char* HeadOf(std::uint64_t index) { return m_heads.data() + (index % WINDOW) * HEAD_SIZE; }

    void ConsumeOldest()
    {
        Slot& slot = m_slots[m_consumed % WINDOW];
        // Acquire pairs with the reader's release store, so got and the head bytes are visible
        // here.
        slot.done.wait(false, std::memory_order_acquire);
        if (slot.got >= 0)
            m_digest.Add(HeadOf(m_consumed), static_cast<std::size_t>(slot.got));
        slot.folder.reset();
        // Cleared so that the next file listed at this ring index is waited for again.
        slot.done.store(false, std::memory_order_relaxed);
        m_consumed++;
    }

    // A reader thread: takes the next file handed over, until stopped with none left.
    void ReadListed()
    {
        for (;;) {
            std::uint64_t index;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [this] { return m_stop || m_claimed < m_handed; });
                // Reached only with m_stop set and nothing unclaimed, so every handed file is read
                // before a reader exits.
                if (m_claimed == m_handed)
                    return;
                index = m_claimed++;
            }
            Slot& slot = m_slots[index % WINDOW];
            slot.got = ReadHead(slot.folder->Fd(), slot.name, HeadOf(index));
            slot.done.store(true, std::memory_order_release);
            slot.done.notify_one();
        }
    }

    std::vector<Slot> m_slots;
    std::vector<char> m_heads;
    std::vector<std::thread> m_readers;
    // The walking thread's own counts.
    std::uint64_t m_listed = 0;
    std::uint64_t m_consumed = 0;
    HeadDigest m_digest;
    // Shared with the readers, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::uint64_t m_handed = 0;
    std::uint64_t m_claimed = 0;
    bool m_stop = false;
};

}  // namespace

HeadDigest ReadWithThreads(const std::filesystem::path& root, int threads)
{
    ReaderPool pool(threads);
    WalkFolders(root, [&pool](const FolderRef& folder, const char* name) { pool.List(folder, name); });
    return pool.Finish();
}
