// One fanotify event as the guard holds it: its descriptor, what was done
// and, for a permission event, the one answer the kernel waits for.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "guard/file_key.h"
#include "platform/kernel32/unique_fd.h"

class CGuardEvent {
public:
    // Takes the event's descriptor. A permission event that is still
    // unanswered when the last holder lets it go is allowed then, on every
    // path out, errors included.
    CGuardEvent(int fanotifyFd, int eventFd, std::uint64_t mask);
    ~CGuardEvent();
    CGuardEvent(const CGuardEvent&) = delete;
    CGuardEvent& operator=(const CGuardEvent&) = delete;

    bool IsPermission() const;
    const char* KindName() const;
    // Answers the kernel: true for the one caller that gave the answer.
    bool Answer(bool bAllow);
    bool Answered() const { return m_bAnswered.load(); }

    // Events the guard holds open now, in the whole process.
    static int Held() { return s_nHeld.load(); }

    win::paths::UniqueFd fd;
    std::uint64_t mask;
    std::string path;
    struct stat info {};
    FileKey key;
    std::chrono::steady_clock::time_point deadline;

private:
    int m_fanotifyFd;
    std::atomic<bool> m_bAnswered{false};
    static std::atomic<int> s_nHeld;
};
