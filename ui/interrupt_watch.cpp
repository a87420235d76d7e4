/*
 * Turns SIGINT and SIGTERM into calls. The constructor blocks both signals, and a thread of the
 * watch's own polls a signalfd beside an eventfd that the destructor writes to end it. The first
 * signal's number is kept in an atomic. Notify sets the callback, and Tell runs it under m_mutex,
 * so Stop, by taking that mutex, waits out any call that is running.
 */
#include "ui/interrupt_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace {

sigset_t InterruptSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

CInterruptWatch::CInterruptWatch()
{
    sigset_t signals = InterruptSignals();
    // Only the calling thread's mask changes; the watch thread started below, and any thread
    // started later, inherit it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    try {
        if (m_signalFd >= 0 && m_stopFd >= 0)
            m_thread = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
    }
    // With no one to read them, the signals end the program as they would
    // have without the watch.
    if (!m_thread.joinable())
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

CInterruptWatch::~CInterruptWatch()
{
    Stop();
    if (m_thread.joinable()) {
        // Stop has cleared the callback first, so the wake-up below can tell nothing more.
        uint64_t one = 1;
        (void)!::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    for (int fd : {m_signalFd, m_stopFd})
        if (fd >= 0)
            ::close(fd);
}

void CInterruptWatch::Notify(std::function<void(int nSignal)> onSignal)
{
    {
        std::lock_guard lock(m_mutex);
        m_onSignal = std::move(onSignal);
    }
    Tell();
}

void CInterruptWatch::Stop()
{
    std::lock_guard lock(m_mutex);
    m_onSignal = nullptr;
}

void CInterruptWatch::Tell()
{
    std::lock_guard lock(m_mutex);
    int nSignal = m_nSignal.load();
    // The callback runs with m_mutex held, so it must not call Notify or Stop.
    if (m_onSignal && nSignal != 0)
        m_onSignal(nSignal);
}

// Reads the signals as they come until the watch ends; the first one is
// the one that the exit status tells.
void CInterruptWatch::Watch()
{
    pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        signalfd_siginfo info{};
        if (::read(m_signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        int expected = 0;
        // Only a 0 is replaced, so later signals leave the first in place, and each call reports
        // that first number.
        m_nSignal.compare_exchange_strong(expected, static_cast<int>(info.ssi_signo));
        Tell();
    }
}
