// Ctrl+C and SIGTERM for `orvane scan`, noticed at once: the signals are
// blocked in every thread and read from a signalfd by a thread of their own,
// which tells the scan at once.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class CInterruptWatch {
public:
    // Blocks SIGINT and SIGTERM; call before any other thread starts, so
    // that every thread inherits the block. Where no thread can be made for
    // the watch, they are unblocked again and end the program as they
    // would without it.
    CInterruptWatch();
    ~CInterruptWatch();
    CInterruptWatch(const CInterruptWatch&) = delete;
    CInterruptWatch& operator=(const CInterruptWatch&) = delete;

    // Calls onSignal with the first signal's number, on the watch's thread,
    // for each signal from now on; a signal that came before is told at once.
    void Notify(std::function<void(int nSignal)> onSignal);
    // Tells nothing more; returns once no call is running.
    void Stop();
    // The first signal that came; 0 while none has.
    int FirstSignal() const { return m_nSignal; }

private:
    void Watch();
    void Tell();

    int m_signalFd = -1;
    int m_stopFd = -1;
    std::mutex m_mutex;
    std::function<void(int)> m_onSignal;
    std::atomic<int> m_nSignal{0};
    std::thread m_thread;
};
