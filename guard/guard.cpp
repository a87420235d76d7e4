/*
 * Watches whole file systems through fanotify, answering permission opens and examining files
 * closed after writing. Run polls a signalfd and the fanotify descriptor, reading events only
 * while descriptors are free. Take filters by path and file type, and TakePermission answers from
 * the clean and infected key sets, or submits to the pool with a deadline and keeps the event in
 * m_waiting until AnswerLate allows what is overdue. Workers call Examine, which records results
 * in the key sets, adds ignore marks for clean files and removes infected written files. Start
 * must succeed before the loop uses m_pPool, m_signals or m_pIgnoreMarks.
 */
#include "guard/guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "guard/exact_removal.h"
#include "platform/base/errno_status.h"
#include "platform/base/open_file_limit.h"
#include "scan/scan.h"

using namespace win;

namespace {

// Only the two open kinds wait for an answer; FAN_CLOSE_WRITE is a notification.
constexpr std::uint64_t WATCHED_EVENTS = FAN_OPEN_PERM | FAN_OPEN_EXEC_PERM | FAN_CLOSE_WRITE;
// Flags of the descriptor the kernel opens for each event, passed to fanotify_init.
constexpr unsigned EVENT_FILE_FLAGS = O_RDONLY | O_NONBLOCK | O_LARGEFILE | O_CLOEXEC;
// Descriptors kept for the guard itself: standard streams, fanotify, the
// signals, and what each worker opens to remove a file.
constexpr std::size_t RESERVED_DESCRIPTORS = 24;
constexpr std::size_t WORKERS_MAX = 4;
constexpr std::size_t EVENTS_A_READ_MAX = 256;
constexpr std::size_t CLEAN_FILES_KEPT = 262144;
constexpr std::size_t INFECTED_FILES_KEPT = 16384;
// Each ignore mark pins an inode: at most this many, and a quarter of the
// marks the kernel grants a user (others may need the rest).
constexpr std::size_t IGNORE_MARKS_KEPT = 16384;
constexpr const char* MAX_USER_MARKS = "/proc/sys/fs/fanotify/max_user_marks";

// An unreadable or unparsable limit gives 0, so no ignore marks are kept; a limit of 8192 gives
// min(16384, 2048) = 2048.
std::size_t IgnoreMarksKept()
{
    std::size_t nGranted = 0;
    if (std::FILE* pFile = std::fopen(MAX_USER_MARKS, "re")) {
        if (std::fscanf(pFile, "%zu", &nGranted) != 1)
            nGranted = 0;
        std::fclose(pFile);
    }
    return std::min(IGNORE_MARKS_KEPT, nGranted / 4);
}

std::string Reason(int nError)
{
    return static_cast<LPCSTR>(ReasonText(StatusOfErrno(nError)));
}

}  // namespace

CGuard::CGuard(const GuardOptions& options, CWatchedPaths watched, CDecisionLog& log)
    : m_options(options),
      m_watched(std::move(watched)),
      m_log(log),
      m_clean(CLEAN_FILES_KEPT),
      m_infected(INFECTED_FILES_KEPT)
{}

int CGuard::Run()
{
    if (!Start())
        return 1;
    m_log.Note("watching " + std::to_string(m_watched.Paths().size()) + " path(s), deadline " +
               std::to_string(m_options.deadline.count()) + " ms, queue " + std::to_string(m_options.nQueue));
    for (;;) {
        // Answering first gives the time to the next deadline, or -1 when none waits, as the poll
        // timeout.
        int nTimeout = AnswerLate();
        std::size_t nFree = FreeDescriptors();
        // With no free descriptor the fanotify descriptor is not polled for input, so events stay
        // in the kernel's queue.
        pollfd waits[2] = {{m_signals.Get(), POLLIN, 0},
                           {m_fanotify.Get(), static_cast<short>(nFree > 0 ? POLLIN : 0), 0}};
        // With no descriptor to spare, the next deadline or worker frees one.
        if (nFree == 0 && (nTimeout < 0 || nTimeout > 1))
            nTimeout = 1;
        // EINTR just loops again; any other poll error ends the guard.
        if (::poll(waits, 2, nTimeout) < 0 && errno != EINTR)
            break;
        if ((waits[0].revents & POLLIN) && TakeSignal())
            break;
        // Reads at most one event per free descriptor, capped at 256: with 1000 free, 256 are
        // read.
        if (waits[1].revents & POLLIN)
            ReadEvents(std::min(nFree, EVENTS_A_READ_MAX));
    }
    // Every event still held is allowed as it goes.
    m_pPool.reset();
    // The pool is reset first, which joins the workers, so no worker still uses an event when the
    // rest are let go.
    m_waiting.clear();
    // Events carry this descriptor's number, so it is closed only after they are gone.
    m_fanotify.Reset();
    m_log.Note("stopped");
    m_log.WriteCounts();
    return 0;
}

bool CGuard::Start()
{
    std::optional<rlim_t> nLimit = RaiseOpenFileLimit();
    // With no known limit 1024 is assumed; a known one is capped at 1 << 20.
    std::size_t nOpenMost = nLimit ? static_cast<std::size_t>(std::min<rlim_t>(*nLimit, 1 << 20)) : 1024;
    // At least 32 are needed; a limit of 1024 leaves m_nDescriptors at 1000.
    if (nOpenMost < RESERVED_DESCRIPTORS + 8) {
        m_log.Note("too few open files allowed: " + std::to_string(nOpenMost));
        errno = EMFILE;
        return false;
    }
    m_nDescriptors = nOpenMost - RESERVED_DESCRIPTORS;

    // FAN_CLASS_CONTENT is the class that permits the permission events in WATCHED_EVENTS.
    m_fanotify = paths::UniqueFd(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, EVENT_FILE_FLAGS));
    if (!m_fanotify.Valid()) {
        m_log.Note(std::string("fanotify refused: ") + std::strerror(errno));
        return false;
    }
    std::vector<paths::UniqueFd> fileSystems;
    for (const std::string& path : m_watched.Paths()) {
        // Each watched path is opened and kept for CIgnoreMarks; a failed open is kept as it is.
        fileSystems.emplace_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // FAN_MARK_FILESYSTEM watches the whole file system that holds the path; Take narrows
        // events to watched paths afterwards.
        if (::fanotify_mark(m_fanotify.Get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, WATCHED_EVENTS, AT_FDCWD,
                            path.c_str()) != 0) {
            int nError = errno;
            m_log.Note("cannot watch the file system of " + path + ": " + std::strerror(nError));
            errno = nError;
            return false;
        }
    }
    m_pIgnoreMarks = std::make_unique<CIgnoreMarks>(m_fanotify.Get(), IgnoreMarksKept(), std::move(fileSystems));
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGUSR1, SIGTERM, SIGINT})
        sigaddset(&signals, signal);
    m_signals = paths::UniqueFd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_signals.Valid())
        return false;

    // hardware_concurrency may report 0, so the count is clamped to 1..4, then to a quarter of the
    // descriptors: 8 descriptors give 2 workers.
    std::size_t nWorkers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, WORKERS_MAX);
    nWorkers = std::min(nWorkers, std::max<std::size_t>(1, m_nDescriptors / 4));
    m_pPool = std::make_unique<CExaminationPool>(
        nWorkers, m_options.nQueue,
        [this](CHeadExaminer& examiner, const std::shared_ptr<CGuardEvent>& event) { Examine(examiner, event); });
    return true;
}

bool CGuard::TakeSignal()
{
    signalfd_siginfo info{};
    bool bStop = false;
    // Drains every pending signal: SIGUSR1 writes the counts, SIGTERM or SIGINT asks to stop. The
    // non-blocking read ends the loop when none is left.
    while (::read(m_signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGUSR1)
            m_log.WriteCounts();
        else
            bStop = true;
    }
    return bStop;
}

std::size_t CGuard::FreeDescriptors()
{
    auto free = [this] {
        // A negative count is taken as 0; with 1000 descriptors and 990 held, 10 are free.
        std::size_t nHeld = static_cast<std::size_t>(std::max(CGuardEvent::Held(), 0));
        return nHeld < m_nDescriptors ? m_nDescriptors - nHeld : 0;
    };
    // Files closed after writing wait without a deadline: they give way first.
    while (free() == 0) {
        // Each dropped close is logged as not examined; its event goes when dropped leaves scope.
        std::shared_ptr<CGuardEvent> dropped = m_pPool->DropOldestClose();
        if (!dropped)
            break;
        m_log.Write(Decision::NOT_EXAMINED, dropped->KindName(), dropped->path, "too many files waiting");
    }
    return free();
}

void CGuard::ReadEvents(std::size_t nMost)
{
    // nMost is at least 1 here, since the fanotify descriptor is polled for input only when a
    // descriptor is free.
    std::vector<fanotify_event_metadata> buffer(nMost);
    ssize_t nGot;
    do
        nGot = ::read(m_fanotify.Get(), buffer.data(), buffer.size() * sizeof buffer[0]);
    while (nGot < 0 && errno == EINTR);
    if (nGot < 0) {
        if (errno != EAGAIN)
            m_log.Note(std::string("cannot read events: ") + std::strerror(errno));
        return;
    }
    auto* pEvent = buffer.data();
    for (std::size_t nLeft = static_cast<std::size_t>(nGot); FAN_EVENT_OK(pEvent, nLeft);
         pEvent = FAN_EVENT_NEXT(pEvent, nLeft)) {
        if (pEvent->vers != FANOTIFY_METADATA_VERSION) {
            m_log.Note("unknown fanotify event version " + std::to_string(pEvent->vers));
            // An event of unknown layout is wrapped in a temporary CGuardEvent and let go at once,
            // unexamined.
            if (pEvent->fd >= 0)
                CGuardEvent(m_fanotify.Get(), pEvent->fd, pEvent->mask);
            continue;
        }
        if (pEvent->mask & FAN_Q_OVERFLOW)
            m_log.Note("the kernel's event queue overflowed: some files closed after writing were not examined");
        // An event with no descriptor, such as a queue overflow, carries no file to hold.
        if (pEvent->fd >= 0)
            Take(std::make_shared<CGuardEvent>(m_fanotify.Get(), pEvent->fd, pEvent->mask), pEvent->pid);
    }
}

void CGuard::Take(std::shared_ptr<CGuardEvent> event, int pid)
{
    // The guard's own opens (of a removal) are never held.
    if (pid == ::getpid())
        return;
    // When the name is too long for the kernel to give, the event is kept, since it may lie under
    // a watched path; any other failure drops the event unlogged.
    std::optional<std::string> path = PathOfDescriptor(event->fd.Get());
    bool bWatched = path ? m_watched.Contains(*path) : errno == ENAMETOOLONG;
    if (!bWatched)
        return;
    event->path = path.value_or("(a name longer than the kernel gives)");
    // Answer returns true only for the first answer, so a file is logged once.
    if (::fstat(event->fd.Get(), &event->info) != 0) {
        if (event->Answer(true))
            m_log.Write(Decision::NOT_EXAMINED, event->KindName(), event->path, Reason(errno));
        return;
    }
    // The key is taken before the type check so every held event carries one.
    event->key = KeyOf(event->info);
    if (!S_ISREG(event->info.st_mode)) {
        if (event->Answer(true))
            m_log.Write(Decision::NOT_EXAMINED, event->KindName(), event->path, "not a regular file");
        return;
    }
    if (event->IsPermission()) {
        TakePermission(event);
        return;
    }
    // A close after writing is examined whatever is known: writes through
    // a mapping change no change time in time.
    if (!m_pPool->Submit(event))
        m_log.Write(Decision::NOT_EXAMINED, event->KindName(), event->path, "queue full");
}

void CGuard::TakePermission(const std::shared_ptr<CGuardEvent>& event)
{
    // Infected is checked before clean, so a key in both sets is refused.
    if (m_infected.Contains(event->key)) {
        event->Answer(false);
        m_log.Write(Decision::DENIED, event->KindName(), event->path, "known infected");
        return;
    }
    if (m_clean.Contains(event->key)) {
        event->Answer(true);
        m_log.Write(Decision::ALLOWED, event->KindName(), event->path, "known clean");
        return;
    }
    // Every deadline is now plus the same duration, so m_waiting stays ordered by deadline, which
    // AnswerLate relies on.
    event->deadline = std::chrono::steady_clock::now() + m_options.deadline;
    if (!m_pPool->Submit(event)) {
        event->Answer(true);
        m_log.Write(Decision::OVERFLOW, event->KindName(), event->path);
        return;
    }
    m_waiting.push_back(event);
}

int CGuard::AnswerLate()
{
    auto now = std::chrono::steady_clock::now();
    bool bAnswered = false;
    while (!m_waiting.empty()) {
        const std::shared_ptr<CGuardEvent>& event = m_waiting.front();
        // Answered events are popped whenever they reach the front; the first unanswered event not
        // yet due ends the pass.
        if (!event->Answered() && event->deadline > now)
            break;
        if (!event->Answered()) {
            // A file found infected meanwhile (its close examined) stays refused.
            bool bInfected = m_infected.Contains(event->key);
            // A worker may answer at the same moment; only the call that answers first logs.
            if (event->Answer(!bInfected))
                m_log.Write(bInfected ? Decision::DENIED : Decision::LATE, event->KindName(), event->path,
                            bInfected ? "known infected" : "");
            bAnswered = true;
        }
        m_waiting.pop_front();
    }
    // The pool lets go of opens answered here now, not when a worker reaches and skips them.
    if (bAnswered)
        m_pPool->DropAnswered();
    if (m_waiting.empty())
        return -1;
    // Rounding up keeps poll from waking just before a deadline: 2.3 ms left gives 3.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_waiting.front()->deadline - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void CGuard::Examine(CHeadExaminer& examiner, const std::shared_ptr<CGuardEvent>& event)
{
    if (!event->IsPermission()) {
        ExamineWritten(examiner, event);
        return;
    }
    HeadExamination examination = examiner.Examine(event->fd.Get());
    switch (examination.outcome) {
    case HeadExamination::INFECTED:
        // The key goes in before the answer, so AnswerLate refuses this file even if it answers
        // first.
        m_infected.Insert(event->key);
        if (event->Answer(false))
            m_log.Write(Decision::DENIED, event->KindName(), event->path, examination.pszDetection);
        break;
    case HeadExamination::CLEAN:
        m_clean.Insert(event->key);
        m_pIgnoreMarks->Add(event->fd.Get(), event->key);
        if (event->Answer(true))
            m_log.Write(Decision::ALLOWED, event->KindName(), event->path);
        break;
    case HeadExamination::NOT_EXAMINED:
        if (event->Answer(true))
            m_log.Write(Decision::NOT_EXAMINED, event->KindName(), event->path, Reason(examination.nError));
        break;
    }
}

void CGuard::ExamineWritten(CHeadExaminer& examiner, const std::shared_ptr<CGuardEvent>& event)
{
    // A close after writing needs no answer; only the outcome is logged.
    HeadExamination examination = examiner.Examine(event->fd.Get());
    if (examination.outcome == HeadExamination::NOT_EXAMINED) {
        m_log.Write(Decision::NOT_EXAMINED, event->KindName(), event->path, Reason(examination.nError));
        return;
    }
    if (examination.outcome == HeadExamination::CLEAN) {
        m_clean.Insert(event->key);
        m_log.Write(Decision::CLEAN_WRITE, event->KindName(), event->path);
        return;
    }
    // The key leaves the clean set so a later open of the same content is refused, not allowed
    // from the clean set.
    m_clean.Erase(event->key);
    m_infected.Insert(event->key);
    // The removal goes through the event's own descriptor and the name it was read under.
    DWORD status = RemoveExaminedFile(event);
    if (status == ERROR_SUCCESS)
        m_log.Write(Decision::REMOVED, event->KindName(), event->path, examination.pszDetection);
    else
        m_log.Write(Decision::NOT_REMOVED, event->KindName(), event->path,
                    std::string(examination.pszDetection) + ", " + static_cast<LPCSTR>(ReasonText(status)));
}
