// Messages and calls from another thread reach a window on its own thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/thread_call.h"
#include "tests/support/deadline.h"

using namespace win;

namespace {

HWND MakeStatic()
{
    display::UseHeadless();
    return CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Serves this thread's messages until the worker is done, then joins it; a
// timer on awake wakes the wait now and then, so that the deadline is seen.
void Serve(HWND awake, std::thread& worker, bool& done)
{
    Deadline deadline("the worker's last call");
    SetTimer(awake, 1, 50, nullptr);
    MSG msg;
    while (!done && !deadline.Passed() && GetMessageA(&msg, nullptr, 0, 0))
        DispatchMessageA(&msg);
    KillTimer(awake, 1);
    worker.join();
}

TEST(ThreadCallTest, CallsAndSendsRunInOrderOnTheOwnerThread)
{
    HWND hwnd = MakeStatic();
    std::vector<int> order;
    auto owner = std::this_thread::get_id();
    bool done = false, onOwner = true;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            PostCall(hwnd, [&, i] {
                order.push_back(i);
                onOwner &= std::this_thread::get_id() == owner;
            });
        SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("sent"));
        // A send overtakes the posted calls still queued, as sent messages do; it runs
        // on the owner thread and its answer comes back.
        EXPECT_EQ(SendCall(hwnd, [&] { return LRESULT(std::this_thread::get_id() == owner ? 7 : 0); }), 7);
        PostCall(hwnd, [&] { done = true; });
    });
    Serve(hwnd, worker, done);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onOwner);
    char text[8];
    GetWindowTextA(hwnd, text, sizeof text);
    EXPECT_STREQ(text, "sent");
    DestroyWindow(hwnd);
}

TEST(ThreadCallTest, DestroyedWindowAnswersZeroAndDropsCalls)
{
    HWND hwnd = MakeStatic();
    bool ran = false;
    bool done = false;
    HWND other = MakeStatic();
    std::thread worker([&] {
        PostCall(hwnd, [&] { ran = true; });
        PostCall(other, [&] { DestroyWindow(hwnd); });
        WaitUntil([hwnd] { return !IsWindow(hwnd); }, "the window to be destroyed");
        EXPECT_EQ(SendCall(hwnd, [] { return LRESULT(7); }), 0);
        EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0), 0);
        EXPECT_FALSE(PostMessageA(hwnd, WM_NULL, 0, 0));
        EXPECT_FALSE(PostCall(hwnd, [&] { ran = true; }));
        PostCall(other, [&] { done = true; });
    });
    Serve(other, worker, done);
    EXPECT_TRUE(ran);  // queued before the destruction, so it ran
    DestroyWindow(other);
}

}  // namespace
