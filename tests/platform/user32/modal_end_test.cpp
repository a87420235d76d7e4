// A modal loop notices that its dialog ended, however EndDialog was reached,
// with nothing else arriving afterwards to wake it. Headless unless
// ORVANE_ON_SCREEN is set (the run on Xvfb).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "platform/display/display.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/dialog_templates.h"

using namespace win;

namespace {

constexpr INT_PTR ENDED = 7;
// Far beyond an end noticed at once, and never reached by one: a loop that
// has not looked again by then waits for something that will not come.
constexpr auto DEADLINE = std::chrono::seconds(5);

// Runs a dialog whose WM_INITDIALOG calls the std::function passed as its parameter.
INT_PTR RunDialog(const std::string& caption, HWND owner, std::function<void(HWND)>& atInit)
{
    DialogTemplate box = CaptionedDialog(caption, 120, 60, {PushButton(IDOK, "OK", 35, 40, true)});
    DLGPROC proc = [](HWND dialog, UINT msg, WPARAM, LPARAM lParam) -> INT_PTR {
        if (msg != WM_INITDIALOG)
            return FALSE;
        (*reinterpret_cast<std::function<void(HWND)>*>(lParam))(dialog);
        return TRUE;
    };
    return DialogBoxIndirectParamA(nullptr, &box, owner, proc, reinterpret_cast<LPARAM>(&atInit));
}

// Runs a box owned by owner whose own loop runs a call that ends owner, then the box.
void EndOwnerFromBox(HWND owner)
{
    std::function<void(HWND)> endBoth = [owner](HWND box) {
        PostCall(box, [owner, box] {
            EndDialog(owner, ENDED);
            EndDialog(box, IDOK);
        });
    };
    RunDialog("Box", owner, endBoth);
}

struct Case {
    const char* name;
    // Arranges, from the main dialog's WM_INITDIALOG, for it to be ended; may
    // start a thread, which the test joins.
    std::function<void(HWND, std::thread&)> arrange;
};

const Case CASES[] = {
    {"PostedCall", [](HWND dialog, std::thread&) { PostCall(dialog, [dialog] { EndDialog(dialog, ENDED); }); }},
    {"BoxRunByPostedCall", [](HWND dialog, std::thread&) { PostCall(dialog, [dialog] { EndOwnerFromBox(dialog); }); }},
    {"BoxRunByAnotherThreadsCall",
     [](HWND dialog, std::thread& other) {
         other = std::thread([dialog] {
             SendCall(dialog, [dialog] {
                 EndOwnerFromBox(dialog);
                 return LRESULT(0);
             });
         });
     }},
};

void PrintTo(const Case& tested, std::ostream* out)
{
    *out << tested.name;
}

class ModalEndTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("ORVANE_ON_SCREEN"))
            display::UseHeadless();
    }
};

TEST_P(ModalEndTest, LoopEndsWithNothingPostedAfterwards)
{
    std::thread other;
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    std::atomic<HWND> main{nullptr};
    std::atomic<bool> wokenByWatchdog{false};
    // Wakes a loop that missed its end, so that a failure is reported instead of a hang.
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        if (returned.wait_for(held, DEADLINE, [&] { return done; }))
            return;
        wokenByWatchdog = true;
        PostMessageA(main, WM_NULL, 0, 0);
    });
    std::function<void(HWND)> arrange = [&](HWND dialog) {
        main = dialog;
        GetParam().arrange(dialog, other);
    };
    INT_PTR result = RunDialog("Main", nullptr, arrange);
    {
        std::lock_guard held(lock);
        done = true;
    }
    returned.notify_all();
    watchdog.join();
    if (other.joinable())
        other.join();
    EXPECT_FALSE(wokenByWatchdog) << "the modal loop did not notice that its dialog ended";
    EXPECT_EQ(result, ENDED);
}

INSTANTIATE_TEST_SUITE_P(EndDialogFrom, ModalEndTest, ::testing::ValuesIn(CASES),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
