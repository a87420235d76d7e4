/*
 * Holds one fanotify event's descriptor and mask, counts the events alive in the process, and
 * writes at most one allow or deny reply for a permission event; the destructor allows any that
 * are still unanswered.
 */
#include "guard/guard_event.h"

#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>

std::atomic<int> CGuardEvent::s_nHeld{0};

CGuardEvent::CGuardEvent(int fanotifyFd, int eventFd, std::uint64_t eventMask)
    : fd(eventFd), mask(eventMask), m_fanotifyFd(fanotifyFd)
{
    ++s_nHeld;
}

CGuardEvent::~CGuardEvent()
{
    Answer(true);
    --s_nHeld;
}

bool CGuardEvent::IsPermission() const
{
    return (mask & (FAN_OPEN_PERM | FAN_OPEN_EXEC_PERM)) != 0;
}

const char* CGuardEvent::KindName() const
{
    if (mask & FAN_OPEN_EXEC_PERM)
        return "execute";
    return IsPermission() ? "open" : "close-write";
}

bool CGuardEvent::Answer(bool bAllow)
{
    // The exchange lets only the first caller write the reply; every later call, and any event
    // that is not a permission event, returns false.
    if (!IsPermission() || m_bAnswered.exchange(true))
        return false;
    fanotify_response response{fd.Get(), static_cast<__u32>(bAllow ? FAN_ALLOW : FAN_DENY)};
    ssize_t nWritten;
    do
        nWritten = ::write(m_fanotifyFd, &response, sizeof response);
    while (nWritten < 0 && errno == EINTR);
    return true;
}
