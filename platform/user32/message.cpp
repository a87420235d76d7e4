// Sending, posting, retrieving and dispatching messages; cross-thread calls.
#include <algorithm>

#include "platform/base/call_boundary.h"
#include "platform/display/display.h"
#include "platform/user32/queue.h"
#include "platform/user32/thread_call.h"

namespace win::user {
namespace {

std::mutex g_queuesLock;

using Clock = std::chrono::steady_clock;

// Sets the result and done under the waiter's lock, then wakes it, so the waiter cannot test done
// and go to sleep in between.
void Complete(SentMessage& sent, LRESULT result)
{
    std::lock_guard lock(sent.replyTo->lock);
    sent.result = result;
    sent.done = true;
    Notify(*sent.replyTo);
}

LRESULT Deliver(const SentMessage& sent)
{
    // A call is skipped, giving 0, if its window is gone. A plain message goes through
    // SendMessageA, which is on the window's thread by now.
    if (sent.call)
        return IsWindow(sent.hwnd) ? sent.call() : 0;
    return SendMessageA(sent.hwnd, sent.msg, sent.wParam, sent.lParam);
}

// Queues sent on hwnd's thread and waits for the answer, serving messages
// sent to this thread meanwhile. 0 when the window is or becomes gone.
LRESULT SendToOtherThread(std::shared_ptr<Window> window, std::shared_ptr<SentMessage> sent)
{
    // Pushing under the target queue's lock after checking alive pairs with PurgeWindow. The
    // message is either refused here, or is queued and then answered by delivery or by the purge.
    auto mine = QueueOfThisThread();
    sent->replyTo = mine;
    {
        std::lock_guard lock(window->queue->lock);
        if (!window->alive)
            return 0;
        window->queue->sent.push_back(sent);
    }
    Notify(*window->queue);
    std::unique_lock lock(mine->lock);
    // While waiting, messages sent to this thread are run, so two threads sending to each other do
    // not both block forever. The lock is dropped around them because they may send in turn.
    while (!sent->done) {
        if (!mine->sent.empty()) {
            lock.unlock();
            RunSentMessages();
            lock.lock();
            continue;
        }
        mine->wake.wait(lock);
    }
    return sent->result;
}

bool Matches(const MSG& msg, HWND hwnd, UINT first, UINT last)
{
    // A window filter also accepts messages for its children. Both bounds zero means any message.
    if (hwnd && msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd))
        return false;
    if (first == 0 && last == 0)
        return true;
    return msg.message >= first && msg.message <= last;
}

void TrackKeys(ThreadQueue& queue, const MSG& msg)
{
    // Only the low byte of the key indexes the table.
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
        queue.keyDown[msg.wParam & 0xFF] = true;
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
        queue.keyDown[msg.wParam & 0xFF] = false;
}

// A call that ran for this thread may have ended the caller's loop (a dialog
// ended from within a box that the call ran): the caller gets a WM_NULL, so
// that its loop looks at its own state again.
bool HandBack(MSG* out, HWND hwnd, UINT first, UINT last)
{
    // Because back.hwnd is the filter window, only the range can reject it. A range that leaves
    // out 0 gets no WM_NULL.
    MSG back{hwnd, WM_NULL, 0, 0, 0, {}};
    if (!Matches(back, hwnd, first, last))
        return false;
    *out = back;
    return true;
}

// Takes the next message for the caller; false when there is none yet.
bool TakeMessage(ThreadQueue& queue, MSG* out, HWND hwnd, UINT first, UINT last, bool remove)
{
    for (;;) {
        // Sent messages are served before anything posted.
        if (RunSentMessages() && HandBack(out, hwnd, first, last))
            return true;
        std::unique_lock lock(queue.lock);
        auto it = std::find_if(queue.posted.begin(), queue.posted.end(),
                               [&](const PostedMessage& p) { return p.call || Matches(p.msg, hwnd, first, last); });
        if (it != queue.posted.end()) {
            if (it->call) {
                PostedMessage posted = std::move(*it);
                queue.posted.erase(it);
                lock.unlock();
                // A call whose window is gone is dropped without running. The lock is already
                // released, so the call may post or send.
                if (IsWindow(posted.msg.hwnd))
                    posted.call();
                if (HandBack(out, hwnd, first, last))
                    return true;
                continue;
            }
            *out = it->msg;
            if (remove)
                queue.posted.erase(it);
            lock.unlock();
            // Key state follows messages only when they are removed, so peeking does not count a
            // key twice.
            if (remove)
                TrackKeys(queue, *out);
            return true;
        }
        // Quit is reported only to unfiltered retrieval, and only after the posted messages are
        // gone.
        if (queue.quit && !hwnd) {
            *out = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, 0, {}};
            if (remove)
                queue.quit = false;
            return true;
        }
        lock.unlock();
        auto now = Clock::now();
        // The lParam carries the timer's procedure for DispatchMessageA. Removing reschedules the
        // timer one interval from now; peeking leaves it due, so it is seen again.
        for (Timer& timer : queue.timers) {
            MSG due{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), 0, {}};
            if (timer.due <= now && Matches(due, hwnd, first, last)) {
                *out = due;
                if (remove)
                    timer.due = now + timer.elapse;
                return true;
            }
        }
        return false;
    }
}

// Blocks until something may have arrived for this thread.
void WaitForWork(ThreadQueue& queue)
{
    // -1 waits with no limit. Otherwise the wait is the time until the earliest timer plus 1 ms,
    // clamped so an overdue timer gives 1. Example: timers due in 40 and 90 ms give 41.
    int timeoutMs = -1;
    auto now = Clock::now();
    for (const Timer& timer : queue.timers) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - now).count();
        int ms = int(std::max<long long>(left, 0) + 1);
        timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    }
    display::Backend& backend = display::Current();
    // The display's pump thread waits inside the backend so that display events also wake it.
    if (backend.IsPumpThread()) {
        backend.Pump(timeoutMs);
        return;
    }
    std::unique_lock lock(queue.lock);
    // Checked under the lock so that work queued just before the wait is not slept through.
    if (!queue.sent.empty() || !queue.posted.empty() || queue.quit)
        return;
    if (timeoutMs < 0)
        queue.wake.wait(lock);
    else
        queue.wake.wait_for(lock, std::chrono::milliseconds(timeoutMs));
}

}  // namespace

std::shared_ptr<ThreadQueue> QueueOfThisThread()
{
    // Each thread gets its queue on first use and records its own id. Holders of the shared
    // pointer can keep it after the thread has moved on.
    thread_local std::shared_ptr<ThreadQueue> queue = [] {
        auto created = std::make_shared<ThreadQueue>();
        created->thread = std::this_thread::get_id();
        return created;
    }();
    return queue;
}

void Notify(ThreadQueue& queue)
{
    queue.wake.notify_all();
    display::Backend& backend = display::Current();
    // A queue owned by another thread may be blocked in the display pump rather than on wake, so
    // the backend is woken too.
    if (queue.thread != std::this_thread::get_id())
        backend.Wake();
}

bool RunSentMessages()
{
    auto queue = QueueOfThisThread();
    // Gives true when at least one message ran. Each message is taken off under the lock and
    // delivered without it, so deliveries can queue more.
    for (bool ran = false;; ran = true) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(queue->lock);
            if (queue->sent.empty())
                return ran;
            sent = queue->sent.front();
            queue->sent.pop_front();
        }
        Complete(*sent, Deliver(*sent));
    }
}

void PurgeWindow(Window& window)
{
    std::vector<std::shared_ptr<SentMessage>> unanswered;
    {
        std::lock_guard lock(window.queue->lock);
        // Clearing alive under the queue lock makes later posts and sends for this window fail.
        window.alive = false;
        auto& sent = window.queue->sent;
        for (auto it = sent.begin(); it != sent.end();) {
            if ((*it)->hwnd == window.hwnd) {
                unanswered.push_back(*it);
                it = sent.erase(it);
            } else {
                ++it;
            }
        }
        auto& posted = window.queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [&](const PostedMessage& p) { return p.msg.hwnd == window.hwnd; }),
                     posted.end());
    }
    auto& timers = window.queue->timers;
    // Timers are not guarded by the queue lock, so they are changed only on their own thread.
    if (OnOwnThread(window))
        timers.erase(
            std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == window.hwnd; }),
            timers.end());
    // Waiting senders are answered with 0 only after the queue lock is released, since Complete
    // takes each sender's lock.
    for (auto& sent : unanswered)
        Complete(*sent, 0);
}

}  // namespace win::user

namespace win {

using namespace user;

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CallBoundary(LRESULT(0), [&]() -> LRESULT {
        auto window = FindShared(hwnd);
        if (!window)
            return 0;
        // From another thread the message goes to the window's thread, and this call blocks for
        // its result.
        if (!OnOwnThread(*window)) {
            auto sent = std::make_shared<SentMessage>();
            *sent = SentMessage{hwnd, msg, wParam, lParam, {}, 0, false, nullptr};
            return SendToOtherThread(window, sent);
        }
        return CallWindowProcA(window->proc, hwnd, msg, wParam, lParam);
    });
}

// Where the pointer was, on the screen, when a mouse message was posted on
// the window's own thread: its client point, or the screen point of a
// non-client message.
static POINT PointerOf(HWND hwnd, UINT msg, LPARAM lParam)
{
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Client-area mouse messages carry client coordinates; non-client ones already carry screen
    // coordinates.
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)
        ClientToScreen(hwnd, &at);
    return at;
}

static bool IsMouseMessage(UINT msg)
{
    return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCLBUTTONUP);
}

static bool Post(HWND hwnd, PostedMessage posted)
{
    auto window = FindShared(hwnd);
    if (!window)
        return false;
    // The pointer is only filled in for mouse messages posted on the window's own thread.
    if (!posted.call && IsMouseMessage(posted.msg.message) && OnOwnThread(*window))
        posted.msg.pt = PointerOf(hwnd, posted.msg.message, posted.msg.lParam);
    {
        std::lock_guard lock(window->queue->lock);
        if (!window->alive)
            return false;
        window->queue->posted.push_back(std::move(posted));
    }
    Notify(*window->queue);
    return true;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CallBoundary(BOOL(FALSE), [&]() -> BOOL {
        // A null window posts to the calling thread's queue with no target window.
        if (!hwnd) {
            auto queue = QueueOfThisThread();
            {
                std::lock_guard lock(queue->lock);
                queue->posted.push_back(PostedMessage{MSG{nullptr, msg, wParam, lParam, 0, {}}, {}});
            }
            Notify(*queue);
            return TRUE;
        }
        return Post(hwnd, PostedMessage{MSG{hwnd, msg, wParam, lParam, 0, {}}, {}});
    });
}

bool PostCall(HWND hwnd, std::function<void()> call)
{
    return CallBoundary(false, [&]() -> bool {
        // The call travels as WM_NULL. TakeMessage runs it on the window's thread when it reaches
        // it, if the window still exists.
        return call && Post(hwnd, PostedMessage{MSG{hwnd, WM_NULL, 0, 0, 0, {}}, std::move(call)});
    });
}

LRESULT SendCall(HWND hwnd, std::function<LRESULT()> call)
{
    return CallBoundary(LRESULT(0), [&]() -> LRESULT {
        auto window = FindShared(hwnd);
        if (!window || !call)
            return 0;
        // On the window's own thread the call runs at once instead of being queued.
        if (OnOwnThread(*window))
            return call();
        auto sent = std::make_shared<SentMessage>();
        sent->hwnd = hwnd;
        sent->call = std::move(call);
        return SendToOtherThread(window, sent);
    });
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last)
{
    auto queue = QueueOfThisThread();
    // The display gets its turn with every message, so that a busy queue never starves painting and input.
    display::Backend& backend = display::Current();
    if (backend.IsPumpThread())
        backend.Pump(0);
    // Waits between attempts until a message, sent work or a due timer turns up.
    while (!TakeMessage(*queue, msg, hwnd, first, last, true))
        WaitForWork(*queue);
    // FALSE only for WM_QUIT.
    return msg->message != WM_QUIT;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    auto queue = QueueOfThisThread();
    if (display::Current().IsPumpThread())
        display::Current().Pump(0);
    // Without PM_REMOVE the message stays queued and key state is left untouched.
    return TakeMessage(*queue, msg, hwnd, first, last, remove & PM_REMOVE) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode)
{
    auto queue = QueueOfThisThread();
    {
        std::lock_guard lock(queue->lock);
        queue->quit = true;
        queue->quitCode = exitCode;
    }
    Notify(*queue);
}

LRESULT DispatchMessageA(const MSG* msg)
{
    return CallBoundary(LRESULT(0), [&]() -> LRESULT {
        if (!msg || !msg->hwnd)
            return 0;
        Window* window = Find(msg->hwnd);
        // Only messages for a live window on the calling thread are dispatched; anything else
        // gives 0.
        if (!window || !OnOwnThread(*window))
            return 0;
        // A timer's lParam holds its TIMERPROC, set when the timer fired; it runs instead of the
        // window procedure.
        if (msg->message == WM_TIMER && msg->lParam) {
            reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, 0);
            return 0;
        }
        return CallWindowProcA(window->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
    });
}

// Posts the character that a key press types, when it types one.
BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    UINT key = UINT(msg->wParam);
    char typed = 0;
    // Shift state comes from key-down messages this thread has already removed.
    bool shift = QueueOfThisThread()->keyDown[VK_SHIFT];
    // Letters are lowercase unless Shift is down. Digits, space, Enter, Escape, Tab and Backspace
    // map to their characters; other keys type nothing.
    if (key >= 'A' && key <= 'Z')
        typed = char(shift ? key : key - 'A' + 'a');
    else if (key >= '0' && key <= '9')
        typed = char(key);
    else if (key == VK_SPACE)
        typed = ' ';
    else if (key == VK_RETURN)
        typed = '\r';
    else if (key == VK_ESCAPE)
        typed = 0x1B;
    else if (key == VK_TAB)
        typed = '\t';
    else if (key == VK_BACK)
        typed = 0x08;
    if (!typed)
        return FALSE;
    UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    auto window = FindShared(msg->hwnd);
    if (!window)
        return FALSE;
    // The typed character comes next, ahead of later input, as it follows its key.
    std::lock_guard lock(window->queue->lock);
    if (!window->alive)
        return FALSE;
    window->queue->posted.push_front(
        PostedMessage{MSG{msg->hwnd, charMsg, WPARAM(BYTE(typed)), msg->lParam, 0, {}}, {}});
    return TRUE;
}

SHORT GetKeyState(int key)
{
    // The high bit is set while the key is down, as this thread's removed messages last showed it.
    return QueueOfThisThread()->keyDown[key & 0xFF] ? SHORT(0x8000) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    return CallBoundary(UINT_PTR(0), [&]() -> UINT_PTR {
        Window* window = Find(hwnd);
        if (!window || !OnOwnThread(*window))
            return 0;
        // Timers live in the calling thread's queue, keyed by window and id.
        auto& timers = QueueOfThisThread()->timers;
        auto due = Clock::now() + std::chrono::milliseconds(elapseMs);
        for (Timer& timer : timers) {
            // Setting an existing timer again restarts it with the new interval and procedure
            // instead of adding a second one.
            if (timer.hwnd == hwnd && timer.id == id) {
                timer.elapse = std::chrono::milliseconds(elapseMs);
                timer.due = due;
                timer.proc = proc;
                return id;
            }
        }
        timers.push_back(Timer{hwnd, id, std::chrono::milliseconds(elapseMs), due, proc});
        return id;
    });
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    // Searches only the calling thread's timers.
    auto& timers = QueueOfThisThread()->timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end())
        return FALSE;
    timers.erase(it);
    return TRUE;
}

}  // namespace win
