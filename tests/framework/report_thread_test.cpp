/*
 * Checks that a worker thread started with AfxBeginThread can report to controls owned by the test
 * thread: status texts, list rows, button enabling and message boxes. A fixture makes a status
 * static, a report list and a button on the test thread; each test's worker calls the wrapper
 * objects while the test thread serves its queue until WORKER_DONE, posted last by the worker,
 * comes up. The tests require that rows and texts keep the order they were sent in, that a flood
 * of texts reaches the window far fewer times than it was set, that piled-up texts collapse to the
 * latest, that a message box blocks the worker until dismissed, and that calls on destroyed
 * windows neither act nor hold the worker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "framework/framework.h"
#include "platform/user32/thread_call.h"
#include "tests/support/deadline.h"
#include "tests/support/input.h"

using namespace win;

namespace {

TEST(AfxBeginThread, RunsTheFunctionWithItsParameterAndGivesItsResult)
{
    int value = 0;
    // The lambda has no captures, so it converts to a thread function pointer; 256 KB is asked for
    // as the stack size.
    CWinThread* thread = AfxBeginThread(
        [](LPVOID param) -> UINT {
            *static_cast<int*>(param) = 7;
            return 1;
        },
        &value, THREAD_PRIORITY_NORMAL, 256 * 1024);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(thread->m_hThread, nullptr);
    // WaitForExit returns the thread function's result, 1 here, once the thread has ended, so the
    // write to value can be checked afterwards.
    EXPECT_EQ(thread->WaitForExit(), 1u);
    EXPECT_TRUE(thread->HasExited());
    EXPECT_EQ(value, 7);
}

TEST(AfxBeginThread, RefusesWhatItCannotStart)
{
    const AFX_THREADPROC proc = [](LPVOID) -> UINT { return 0; };
    EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
    // Refusal shows as a nullptr result in both cases.
    EXPECT_EQ(AfxBeginThread(proc, nullptr, THREAD_PRIORITY_NORMAL, 0, 4 /* suspended */), nullptr);
}

// Counts the texts that reach the window.
class CCountingStatic : public CStatic {
public:
    // Counts each WM_SETTEXT that actually reaches this window's procedure; texts merged away
    // before delivery never count.
    std::atomic<int> m_textsSet{0};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETTEXT)
            ++m_textsSet;
        // Every message is passed on, so the text is still set.
        return CStatic::WindowProc(message, wParam, lParam);
    }
};

// The controls a scan reports to, made and bound on this test's thread.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All three are top-level popups created on this thread, so their messages are served by
        // this thread's message loop.
        m_statusWindow =
            CreateWindowExA(0, "Static", "Static", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr, nullptr, nullptr);
        m_listWindow = CreateWindowExA(0, "SysListView32", "", WS_POPUP | LVS_REPORT, 0, 0, 300, 200, nullptr, nullptr,
                                       nullptr, nullptr);
        m_buttonWindow =
            CreateWindowExA(0, "Button", "&Scan", WS_POPUP, 0, 0, 50, 14, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_status.SubclassWindow(m_statusWindow));
        ASSERT_TRUE(m_list.SubclassWindow(m_listWindow));
        ASSERT_TRUE(m_button.SubclassWindow(m_buttonWindow));
        // Column 1 holds the status text that the worker sets for each row.
        m_list.InsertColumn(0, "Files", LVCFMT_LEFT, 300);
        m_list.InsertColumn(1, "Status", LVCFMT_LEFT, 140);
    }
    void TearDown() override
    {
        m_status.DestroyWindow();
        m_list.DestroyWindow();
        m_button.DestroyWindow();
    }

    // Serves this thread's windows until the worker's last report has been handled here.
    void ServeUntilWorkerDone()
    {
        // The deadline keeps a lost WORKER_DONE from hanging the test; the loop then just returns
        // and the assertions that follow fail.
        Deadline deadline("the worker's last report");
        MSG msg;
        while (!deadline.Passed() && TakeWithin(msg)) {
            // WORKER_DONE is taken off the queue without being dispatched; it serves only as a
            // marker.
            if (msg.hwnd == m_statusWindow && msg.message == WORKER_DONE)
                return;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Queued behind everything the worker has reported so far.
    void PostWorkerDone() { PostMessageA(m_statusWindow, WORKER_DONE, 0, 0); }
    // Serves this thread's windows until the status line reads text; a text set last waits
    // for the display frame after the text shown before it.
    void ServeUntilStatusReads(const std::string& text)
    {
        Deadline deadline("the status line to read " + text);
        MSG msg;
        // The text is checked before each wait, so a status already showing it returns at once.
        while (WindowText(m_statusWindow) != text && !deadline.Passed() && TakeWithin(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Takes the next message; a timer wakes the wait now and then, so that a caller sees its deadline.
    bool TakeWithin(MSG& msg)
    {
        // Setting the same timer id again resets it, so each wait ends within about 50 ms at the
        // latest; GetMessageA gives 0 for WM_QUIT and -1 on error, and either ends the caller's
        // loop.
        SetTimer(m_buttonWindow, WAKE_TIMER, 50, nullptr);
        return GetMessageA(&msg, nullptr, 0, 0) > 0;
    }

    // Above WM_APP, so it cannot clash with system or control messages.
    static constexpr UINT WORKER_DONE = WM_APP + 1;
    static constexpr UINT_PTR WAKE_TIMER = 1;
    HWND m_statusWindow = nullptr;
    HWND m_listWindow = nullptr;
    HWND m_buttonWindow = nullptr;
    // Bound to the fixture windows in SetUp; the workers call these wrappers from their own
    // thread.
    CCountingStatic m_status;
    CListCtrl m_list;
    CButton m_button;
};

// Passes the address of work, so the caller must keep work alive until the thread has exited; each
// test waits with WaitForExit before work goes out of scope.
CWinThread* StartWorker(std::function<void()>& work)
{
    return AfxBeginThread(
        [](LPVOID param) -> UINT {
            (*static_cast<std::function<void()>*>(param))();
            return 1;
        },
        &work);
}

TEST_F(ReportTest, RowsAndEnablingArriveInOrderAndNoneIsLost)
{
    constexpr int ROWS = 300;
    // Captures this to reach the fixture's wrappers from the worker thread.
    std::function<void()> work = [this] {
        m_button.EnableWindow(FALSE);
        for (int i = 0; i < ROWS; ++i) {
            const std::string n = std::to_string(i);
            // Each row goes on top, as a second scan's rows do: a status set out of order lands on a wrong row.
            EXPECT_EQ(m_list.InsertItem(LVIF_TEXT, 0, ("C:\\file" + n).c_str(), 0, 0, 0, 0), 0);
            EXPECT_TRUE(m_list.SetItemText(0, 1, ("status" + n).c_str()));
            m_status.SetWindowText(("C:\\file" + n).c_str());
        }
        m_button.EnableWindow(TRUE);
        m_status.SetWindowText("System scan complete");
        PostWorkerDone();
    };
    CWinThread* worker = StartWorker(work);
    ASSERT_NE(worker, nullptr);
    // Serving lets the worker's reports be handled here; by WORKER_DONE the list must hold every
    // row.
    ServeUntilWorkerDone();
    worker->WaitForExit();
    // The final status text may still wait for a frame after WORKER_DONE, so the loop serves until
    // it shows.
    ServeUntilStatusReads("System scan complete");

    ASSERT_EQ(m_list.GetItemCount(), ROWS);
    for (int row = 0; row < ROWS; ++row) {
        // Rows are reversed: with 300 rows, row 0 holds file299 and row 299 holds file0.
        const std::string n = std::to_string(ROWS - 1 - row);
        ASSERT_EQ(std::string(m_list.GetItemText(row, 0)), "C:\\file" + n) << row;
        ASSERT_EQ(std::string(m_list.GetItemText(row, 1)), "status" + n) << row;
    }
    EXPECT_TRUE(IsWindowEnabled(m_buttonWindow));
}

// Records, for every text shown, how many rows the list held then.
class CRowCheckingStatic : public CCountingStatic {
public:
    // Must be set before any text is shown, as WindowProc reads its row count.
    CListCtrl* m_pList = nullptr;
    // Each text that reached the window, paired with the list's row count at that moment.
    std::vector<std::pair<std::string, int>> m_shown;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A null text has no string to record, so it is skipped.
        if (message == WM_SETTEXT && lParam != 0)
            m_shown.emplace_back(reinterpret_cast<LPCSTR>(lParam), m_pList->GetItemCount());
        return CCountingStatic::WindowProc(message, wParam, lParam);
    }
};

TEST_F(ReportTest, AFloodOfTextsWakesTheWindowOncePerFrameAndNoTextOvertakesARow)
{
    CRowCheckingStatic paced;
    // A separate static, so the fixture's own status window is left alone.
    HWND pacedWindow = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(paced.SubclassWindow(pacedWindow));
    paced.m_pList = &m_list;
    constexpr int TEXTS = 20000;
    constexpr int TEXTS_PER_ROW = 100;
    // One row every 100 texts, 200 rows in all; text i belongs to row i / 100 and is set after
    // that row is inserted.
    std::function<void()> work = [&] {
        for (int i = 0; i < TEXTS; ++i) {
            if (i % TEXTS_PER_ROW == 0)
                m_list.InsertItem(LVIF_TEXT, i / TEXTS_PER_ROW, std::to_string(i).c_str(), 0, 0, 0, 0);
            paced.SetWindowText(std::to_string(i).c_str());
        }
        paced.SetWindowText("System scan complete");
        PostWorkerDone();
    };
    CWinThread* worker = StartWorker(work);
    ASSERT_NE(worker, nullptr);
    ServeUntilWorkerDone();
    worker->WaitForExit();
    MSG msg;
    Deadline deadline("the last text to be shown");
    // Serves until the final text has been shown; each pass asserts the deadline, so a stall fails
    // instead of hanging.
    while (paced.m_shown.empty() || paced.m_shown.back().first != "System scan complete") {
        ASSERT_FALSE(deadline.Passed());
        ASSERT_TRUE(TakeWithin(msg));
        DispatchMessageA(&msg);
    }

    ASSERT_EQ(m_list.GetItemCount(), TEXTS / TEXTS_PER_ROW);
    for (int row = 0; row < TEXTS / TEXTS_PER_ROW; ++row)
        ASSERT_EQ(std::string(m_list.GetItemText(row, 0)), std::to_string(row * TEXTS_PER_ROW)) << row;
    // Each row may show the text set before it; beyond that, one text a frame.
    EXPECT_LT(paced.m_textsSet, TEXTS / 10);
    // The last entry is "System scan complete", which is not a number, so the loop stops before
    // it; for text 250 the list must hold more than 2 rows, meaning rows 0 to 2, inserted at texts
    // 0, 100 and 200, were there already.
    for (size_t i = 0; i + 1 < paced.m_shown.size(); ++i) {
        const auto& [text, rows] = paced.m_shown[i];
        EXPECT_GT(rows, std::stoi(text) / TEXTS_PER_ROW) << "text " << text << " shown before its row";
    }
    // paced is not part of the fixture, so the test destroys its window itself.
    paced.DestroyWindow();
}

TEST_F(ReportTest, StatusTextsPilingUpAreCoalescedAndTheLatestWins)
{
    std::promise<void> allPosted;
    std::function<void()> work = [&] {
        for (int i = 0; i < 1000; ++i)
            m_status.SetWindowText(("text " + std::to_string(i)).c_str());
        PostWorkerDone();
        allPosted.set_value();
    };
    CWinThread* worker = StartWorker(work);
    ASSERT_NE(worker, nullptr);
    // This thread is busy while the texts arrive (the worker does not wait on it meanwhile).
    allPosted.get_future().wait();
    ServeUntilWorkerDone();
    worker->WaitForExit();

    // Exactly one WM_SETTEXT reached the window, carrying the last of the 1000 texts.
    EXPECT_EQ(m_status.m_textsSet, 1);
    EXPECT_EQ(WindowText(m_statusWindow), "text 999");
}

TEST_F(ReportTest, MessageBoxBlocksTheWorkerUntilDismissedAndShowsAfterEarlierReports)
{
    std::atomic<bool> boxReturned{false};
    std::atomic<int> answer{0};
    std::function<void()> work = [&] {
        m_status.SetWindowText("System scan complete");
        // The box must be owned by the status window; the worker waits here until the box is
        // dismissed on the test thread.
        answer = m_status.MessageBox("No virus found on your computer.", "Information", MB_ICONINFORMATION | MB_OK);
        boxReturned = true;
        PostWorkerDone();
    };

    // Runs on this thread, inside the box's own loop once the box is up.
    bool sawBlockedWorker = false;
    std::string statusWhenBoxShown;
    std::function<void()> dismissBox = [&] {
        HWND box = GetActiveWindow();
        // Until the active window is a box owned by the status window, the call queues itself
        // again and returns, so the check repeats each time the queue is served.
        if (box == nullptr || box == m_statusWindow || GetWindow(box, GW_OWNER) != m_statusWindow) {
            PostCall(m_statusWindow, dismissBox);
            return;
        }
        // Still false means the worker is inside MessageBox.
        sawBlockedWorker = !boxReturned;
        statusWhenBoxShown = WindowText(m_statusWindow);
        // IDOK sent as WM_COMMAND closes the box, and MessageBox returns IDOK to the worker.
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    };
    // Queued before the worker starts, so it runs on the first serve and keeps requeuing until the
    // box is up.
    PostCall(m_statusWindow, dismissBox);

    CWinThread* worker = StartWorker(work);
    ASSERT_NE(worker, nullptr);
    ServeUntilWorkerDone();
    worker->WaitForExit();

    EXPECT_TRUE(sawBlockedWorker);
    EXPECT_EQ(statusWhenBoxShown, "System scan complete");
    EXPECT_EQ(answer, IDOK);
}

TEST_F(ReportTest, CallsOnWindowsThatAreGoneDoNothingAndNeverHoldTheWorker)
{
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    std::atomic<int> answer{-1};
    std::function<void()> work = [&] {
        // Held until the test thread is about to destroy the windows, so the calls race the
        // destruction.
        started.wait();
        answer = m_status.MessageBox("lost", "Information", MB_OK);
        m_status.SetWindowText("late");
        m_button.EnableWindow(FALSE);
        // Inserting a row into a list that is gone is refused with -1.
        EXPECT_EQ(m_list.InsertItem(LVIF_TEXT, 0, "late", 0, 0, 0, 0), -1);
        m_list.SetItemText(0, 1, "late");
    };
    CWinThread* worker = StartWorker(work);
    ASSERT_NE(worker, nullptr);
    go.set_value();
    // The windows go without serving their queue, whether or not the box was queued yet;
    // the box's owner goes last, so the calls after the box find the others gone.
    m_list.DestroyWindow();
    m_button.DestroyWindow();
    m_status.DestroyWindow();
    worker->WaitForExit();
    // MessageBox answers 0 once its owner is gone, whether or not the box had been queued.
    EXPECT_EQ(answer, 0);
}

TEST_F(ReportTest, TextLeftQueuedForAWindowThatWentDoesNotHoldBackTheTextsOfItsSuccessor)
{
    std::promise<void> firstSet;
    std::promise<void> rebound;
    std::function<void()> work = [&] {
        m_status.SetWindowText("for the old window");
        // Signals that the first text has been handed over while the old window still exists.
        firstSet.set_value();
        rebound.get_future().wait();
        m_status.SetWindowText("for the new window");
        PostWorkerDone();
    };
    CWinThread* worker = StartWorker(work);
    ASSERT_NE(worker, nullptr);
    firstSet.get_future().wait();
    // The old window goes with its text unhandled, and a new window is then bound to the same
    // m_status object.
    m_status.DestroyWindow();
    m_statusWindow =
        CreateWindowExA(0, "Static", "Static", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_status.SubclassWindow(m_statusWindow));
    rebound.set_value();
    ServeUntilWorkerDone();
    worker->WaitForExit();
    // The new window shows its own text, so the one left for the old window neither landed here
    // nor held it back.
    EXPECT_EQ(WindowText(m_statusWindow), "for the new window");
}

}  // namespace
