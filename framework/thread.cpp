/*
 * Runs AfxBeginThread's functions on detached POSIX threads and tracks each one through a State
 * shared by the thread and its CWinThread. The new thread calls the function. Under the mutex it
 * then stores the exit code and sets done, and it wakes any waiters; WaitForExit and HasExited
 * read these fields. Each started CWinThread is moved into a process-wide registry that never
 * frees it, so returned pointers stay usable.
 */
#include "framework/thread.h"

#include <pthread.h>

#include <limits.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

IMPLEMENT_DYNAMIC(CWinThread, CObject)

struct CWinThread::State {
    AFX_THREADPROC proc;
    LPVOID param;
    std::mutex mutex;
    std::condition_variable exited;
    bool done = false;
    UINT exitCode = 0;
};

namespace {

constexpr size_t DEFAULT_STACK_SIZE = 8 * 1024 * 1024;

// Ids start at 1 and only rise, one per CWinThread made. The counter is atomic because threads may
// be started from several threads.
std::atomic<DWORD> g_nextThreadID{1};

// Thread objects live until the process ends, so that every returned pointer stays valid.
struct ThreadRegistry {
    std::mutex mutex;
    std::vector<std::unique_ptr<CWinThread>> threads;
};

ThreadRegistry& Registry()
{
    static ThreadRegistry registry;
    return registry;
}

void* RunThread(void* arg)
{
    // The thread holds its own reference, so the state outlives everything else that points at it.
    std::shared_ptr<CWinThread::State> state(std::move(*static_cast<std::shared_ptr<CWinThread::State>*>(arg)));
    // The heap shared_ptr only carried a reference through pthread_create's void pointer; once
    // moved out, its shell is freed.
    delete static_cast<std::shared_ptr<CWinThread::State>*>(arg);
    const UINT exitCode = state->proc(state->param);
    {
        std::lock_guard lock(state->mutex);
        state->exitCode = exitCode;
        state->done = true;
    }
    // Notifying after the lock is released is enough, since done is already set and a waiter that
    // checks later returns at once.
    state->exited.notify_all();
    return nullptr;
}

}  // namespace

CWinThread::CWinThread(std::shared_ptr<State> state)
    : m_hThread(state.get()), m_nThreadID(g_nextThreadID++), m_state(std::move(state))
{}

UINT CWinThread::WaitForExit() const
{
    std::unique_lock lock(m_state->mutex);
    m_state->exited.wait(lock, [this] { return m_state->done; });
    return m_state->exitCode;
}

BOOL CWinThread::HasExited() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT nStackSize, DWORD dwCreateFlags,
                           SECURITY_ATTRIBUTES*)
{
    // A missing function or any nonzero creation flag gives nullptr before anything is made.
    if (pfnThreadProc == nullptr || dwCreateFlags != 0)
        return nullptr;
    auto state = std::make_shared<CWinThread::State>();
    state->proc = pfnThreadProc;
    state->param = pParam;
    auto thread = std::make_unique<CWinThread>(state);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The default stack is sized here, not by the process's stack limit.
    const size_t stackSize = nStackSize != 0 ? nStackSize : DEFAULT_STACK_SIZE;
    // Sizes below PTHREAD_STACK_MIN are raised to it, because pthread_attr_setstacksize rejects
    // them.
    pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    auto* arg = new std::shared_ptr<CWinThread::State>(std::move(state));
    pthread_t id;
    const int error = pthread_create(&id, &attr, RunThread, arg);
    pthread_attr_destroy(&attr);
    // When creation fails, the thread never took arg. It is freed here, and the unique_ptr drops
    // the unused CWinThread.
    if (error != 0) {
        delete arg;
        return nullptr;
    }

    // The registry is shared by every starting thread, so the append and the back() read stay
    // under one lock.
    std::lock_guard lock(Registry().mutex);
    Registry().threads.push_back(std::move(thread));
    return Registry().threads.back().get();
}
