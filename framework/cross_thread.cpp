#include "framework/cross_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"

namespace afx_detail {

// One text waiting for its window's thread.
struct TextSlot {
    HWND hwnd = nullptr;
    std::string text;
    unsigned long long after = 0;  // the calls posted in order before it
};

PendingText::~PendingText()
{
    delete latest.load();
    delete spare.load();
}

namespace {

// How long a shown text keeps the next one waiting: one display frame.
constexpr UINT FRAME_MS = 16;
constexpr UINT_PTR TEXT_FRAME_TIMER = 0xAF01;

// Counts every call posted in order, so a text knows which calls came before it.
std::atomic<unsigned long long> g_postedCalls{0};

// The windows this thread set texts on, so that a call it posts later shows them first.
thread_local std::vector<std::pair<std::shared_ptr<PendingText>, HWND>> t_textsSetHere;

// The texts whose frame timer runs on this thread.
thread_local std::unordered_map<HWND, std::shared_ptr<PendingText>> t_framed;

void Recycle(PendingText& pending, TextSlot* slot)
{
    delete pending.spare.exchange(slot);
}

// Shows the latest text when every call posted before it (at most `before`
// calls) has run; a later one goes back to wait. True when a text was shown.
bool ShowLatest(PendingText& pending, unsigned long long before)
{
    TextSlot* slot = pending.latest.exchange(nullptr);
    if (slot == nullptr)
        return false;
    if (slot->after > before) {
        TextSlot* none = nullptr;
        if (!pending.latest.compare_exchange_strong(none, slot))
            Recycle(pending, slot);
        return false;
    }
    win::SetWindowTextA(slot->hwnd, slot->text.c_str());
    Recycle(pending, slot);
    return true;
}

void PostWake(HWND hwnd, const std::shared_ptr<PendingText>& pending);

// Ends the wake-up; a text that came meanwhile starts the next one.
void Release(HWND hwnd, const std::shared_ptr<PendingText>& pending)
{
    HWND mine = hwnd;
    pending->wakeFor.compare_exchange_strong(mine, nullptr);
    HWND none = nullptr;
    if (pending->latest.load() != nullptr && pending->wakeFor.compare_exchange_strong(none, hwnd))
        PostWake(hwnd, pending);
}

// The frame after a shown text: wakes again for a newer one, else ends the wake-up.
void OnTextFrame(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    win::KillTimer(hwnd, id);
    auto found = t_framed.find(hwnd);
    if (found == t_framed.end())
        return;
    std::shared_ptr<PendingText> pending = std::move(found->second);
    t_framed.erase(found);
    if (pending->latest.load() != nullptr)
        PostWake(hwnd, pending);
    else
        Release(hwnd, pending);
}

void OnWake(HWND hwnd, const std::shared_ptr<PendingText>& pending, unsigned long long before)
{
    if (ShowLatest(*pending, before)) {
        std::erase_if(t_framed, [](const auto& entry) { return !win::IsWindow(entry.first); });
        t_framed[hwnd] = pending;
        win::SetTimer(hwnd, TEXT_FRAME_TIMER, FRAME_MS, OnTextFrame);
    } else if (pending->latest.load() != nullptr) {
        PostWake(hwnd, pending);
    } else {
        Release(hwnd, pending);
    }
}

// Queues the wake-up behind the calls posted so far.
void PostWake(HWND hwnd, const std::shared_ptr<PendingText>& pending)
{
    const unsigned long long before = g_postedCalls.load();
    win::PostCall(hwnd, [hwnd, pending, before] { OnWake(hwnd, pending, before); });
}

void Remember(const std::shared_ptr<PendingText>& pending, HWND hwnd)
{
    for (auto& [known, window] : t_textsSetHere) {
        if (known == pending) {
            window = hwnd;
            return;
        }
    }
    t_textsSetHere.emplace_back(pending, hwnd);
}

}  // namespace

bool PostInOrder(HWND hwnd, std::function<void()> call)
{
    // Posted even when no text seems to wait: a wake-up on the window's
    // thread may be holding the latest text for a moment before it puts it
    // back, and the call must still find it shown.
    for (const auto& [pending, window] : t_textsSetHere) {
        const unsigned long long before = g_postedCalls.load();
        win::PostCall(window, [pending, before] { ShowLatest(*pending, before); });
    }
    ++g_postedCalls;
    return win::PostCall(hwnd, std::move(call));
}

void PostWindowText(HWND hwnd, const std::shared_ptr<PendingText>& pending, LPCTSTR text)
{
    TextSlot* slot = pending->spare.exchange(nullptr);
    if (slot == nullptr)
        slot = new TextSlot;
    slot->hwnd = hwnd;
    slot->text.assign(text != nullptr ? text : "");
    slot->after = g_postedCalls.load();
    if (TextSlot* replaced = pending->latest.exchange(slot))
        Recycle(*pending, replaced);
    Remember(pending, hwnd);
    HWND waking = pending->wakeFor.load();
    while (waking != hwnd) {
        if (pending->wakeFor.compare_exchange_weak(waking, hwnd)) {
            PostWake(hwnd, pending);
            break;
        }
    }
}

namespace {

struct Outcome {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    LRESULT result = 0;

    void Finish(LRESULT value)
    {
        {
            std::lock_guard lock(mutex);
            if (done)
                return;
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

LRESULT PostCallAndWait(HWND hwnd, std::function<LRESULT()> call)
{
    auto outcome = std::make_shared<Outcome>();
    auto queued = std::make_shared<QueuedCall>();
    queued->outcome = outcome;
    queued->call = std::move(call);
    if (!PostInOrder(hwnd, [queued] { queued->outcome->Finish(queued->call()); }))
        return 0;
    queued.reset();

    // Also give up once the window is gone, whatever becomes of the queued call.
    std::unique_lock lock(outcome->mutex);
    while (!outcome->ready.wait_for(lock, std::chrono::milliseconds(100), [&] { return outcome->done; })) {
        lock.unlock();
        const bool alive = win::IsWindow(hwnd);
        lock.lock();
        if (!alive && !outcome->done)
            return 0;
    }
    return outcome->result;
}

}  // namespace afx_detail
