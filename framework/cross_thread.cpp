#include "framework/cross_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>

#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"

namespace afx_detail {

namespace {

// Counts every call posted from another thread, so a text can tell whether it is still
// the last one out.
std::atomic<unsigned long long> g_postedCalls{0};

}  // namespace

// One queued text; it takes the texts set after it until anything else is posted.
struct QueuedText {
    std::string text;
    unsigned long long postedAs = 0;
    bool done = false;  // applied, or dropped with its window
};

bool PostInOrder(HWND hwnd, std::function<void()> call) {
    ++g_postedCalls;
    return win::PostCall(hwnd, std::move(call));
}

namespace {

// Travels with the queued call; a call dropped unrun marks its text done, so that later
// texts queue calls of their own.
struct TextCall {
    HWND hwnd;
    std::shared_ptr<PendingText> pending;
    std::shared_ptr<QueuedText> queued;

    void Run() {
        std::string text;
        {
            std::lock_guard lock(pending->mutex);
            queued->done = true;
            text = std::move(queued->text);
        }
        win::SetWindowTextA(hwnd, text.c_str());
    }
    ~TextCall() {
        std::lock_guard lock(pending->mutex);
        queued->done = true;
    }
};

}  // namespace

void PostWindowText(HWND hwnd, const std::shared_ptr<PendingText>& pending, LPCTSTR text) {
    std::string newText = text != nullptr ? text : "";
    auto queued = std::make_shared<QueuedText>();
    {
        std::lock_guard lock(pending->mutex);
        const std::shared_ptr<QueuedText>& last = pending->last;
        if (last && !last->done && last->postedAs == g_postedCalls) {
            last->text = std::move(newText);
            return;
        }
        queued->text = std::move(newText);
        queued->postedAs = ++g_postedCalls;
        pending->last = queued;
    }
    auto call = std::make_shared<TextCall>();
    call->hwnd = hwnd;
    call->pending = pending;
    call->queued = queued;
    win::PostCall(hwnd, [call] { call->Run(); });
}

namespace {

struct Outcome {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    LRESULT result = 0;

    void Finish(LRESULT value) {
        {
            std::lock_guard lock(mutex);
            if (done) return;
            done = true;
            result = value;
        }
        ready.notify_all();
    }
};

// Travels with the queued call; a call dropped unrun is destroyed unrun and answers 0.
struct QueuedCall {
    std::shared_ptr<Outcome> outcome;
    std::function<LRESULT()> call;
    ~QueuedCall() { outcome->Finish(0); }
};

}  // namespace

LRESULT PostCallAndWait(HWND hwnd, std::function<LRESULT()> call) {
    auto outcome = std::make_shared<Outcome>();
    auto queued = std::make_shared<QueuedCall>();
    queued->outcome = outcome;
    queued->call = std::move(call);
    if (!PostInOrder(hwnd, [queued] { queued->outcome->Finish(queued->call()); })) return 0;
    queued.reset();

    // Also give up once the window is gone, whatever becomes of the queued call.
    std::unique_lock lock(outcome->mutex);
    while (!outcome->ready.wait_for(lock, std::chrono::milliseconds(100), [&] { return outcome->done; })) {
        lock.unlock();
        const bool alive = win::IsWindow(hwnd);
        lock.lock();
        if (!alive && !outcome->done) return 0;
    }
    return outcome->result;
}

}  // namespace afx_detail
