// The message queue of a thread: sent messages and calls waiting to run,
// posted messages and calls, timers, and the thread's input state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/user32/window.h"

namespace win::user {

struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<LRESULT()> call;  // set for SendCall
    LRESULT result = 0;
    bool done = false;  // guarded by replyTo->lock
    std::shared_ptr<ThreadQueue> replyTo;
};

struct PostedMessage {
    MSG msg{};
    std::function<void()> call;  // set for PostCall
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::chrono::milliseconds elapse;
    std::chrono::steady_clock::time_point due;
    TIMERPROC proc;
};

struct ThreadQueue {
    std::thread::id thread;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<PostedMessage> posted;
    bool quit = false;
    int quitCode = 0;
    // Used by the owning thread only:
    std::vector<Timer> timers;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    bool keyDown[256] = {};
};

std::shared_ptr<ThreadQueue> QueueOfThisThread();

// Wakes the queue's thread wherever it waits.
void Notify(ThreadQueue& queue);

// Runs the sent messages and calls waiting for this thread; true when any ran.
bool RunSentMessages();

// Marks window dead and answers or drops everything queued for it.
void PurgeWindow(Window& window);

}  // namespace win::user
