// The scan's cancel flag: set from any thread, read at every check point,
// and, once set, it wakes whoever waits for the scan's work to go on, so
// that nothing polls for it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/base/windef.h"

class CCancelFlag {
public:
    CCancelFlag& operator=(win::BOOL bCancel)
    {
        m_bCancel = bCancel;
        if (bCancel) {
            std::lock_guard lock(m_mutex);
            if (m_wake)
                m_wake();
        }
        return *this;
    }
    operator win::BOOL() const { return m_bCancel; }

    // wake is called once the flag is set, until the flag is told to forget
    // it with an empty function; it must not set the flag itself.
    void WakeOnCancel(std::function<void()> wake)
    {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
    }

private:
    std::atomic<win::BOOL> m_bCancel{FALSE};
    std::mutex m_mutex;
    std::function<void()> m_wake;
};
