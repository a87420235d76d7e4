#include "framework/cross_thread.h"

#include <chrono>
#include <condition_variable>
#include <memory>

#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"

namespace afx_detail {

namespace {

// The queued text call; when it is dropped unrun, the next text queues a call of its own.
struct TextCall {
    HWND hwnd;
    std::shared_ptr<PendingText> pending;
    bool ran = false;

    void Run() {
        ran = true;
        std::string latest;
        {
            std::lock_guard lock(pending->mutex);
            if (!pending->text) return;
            latest = std::move(*pending->text);
            pending->text.reset();
        }
        win::SetWindowTextA(hwnd, latest.c_str());
    }
    ~TextCall() {
        if (ran) return;
        std::lock_guard lock(pending->mutex);
        pending->text.reset();
    }
};

}  // namespace

void PostWindowText(HWND hwnd, const std::shared_ptr<PendingText>& pending, LPCTSTR text) {
    {
        std::lock_guard lock(pending->mutex);
        const bool queued = pending->text.has_value();
        pending->text = text != nullptr ? text : "";
        if (queued) return;
    }
    auto call = std::make_shared<TextCall>();
    call->hwnd = hwnd;
    call->pending = pending;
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
    if (!win::PostCall(hwnd, [queued] { queued->outcome->Finish(queued->call()); })) return 0;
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
