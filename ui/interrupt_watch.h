// Ctrl+C and SIGTERM for `orvane scan`, noticed at once: the signals are
// blocked in every thread and read from a signalfd by a thread of their own,
// which posts a message to the dialog so that its loop wakes at once.
#pragma once

#include <atomic>
#include <thread>

#include "framework/framework.h"

class CInterruptWatch {
public:
    // Blocks SIGINT and SIGTERM; call before any other thread starts, so
    // that every thread inherits the block.
    CInterruptWatch();
    ~CInterruptWatch();
    CInterruptWatch(const CInterruptWatch&) = delete;
    CInterruptWatch& operator=(const CInterruptWatch&) = delete;

    // Posts message (WPARAM: the signal's number) to hwnd on each signal
    // from now on; a signal that came before is posted at once.
    void PostTo(HWND hwnd, UINT message);
    // Posts nothing more.
    void Stop();

private:
    void Watch();
    void Post();

    int m_signalFd = -1;
    int m_stopFd = -1;
    std::atomic<HWND> m_hWnd{nullptr};
    std::atomic<UINT> m_nMessage{0};
    std::atomic<int> m_nSignal{0};
    std::thread m_thread;
};
