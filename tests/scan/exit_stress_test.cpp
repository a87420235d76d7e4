// Exit confirmed at random moments of a scan of a large tree, from right
// after Scan is pressed to while the final box is up: the dialog ends without
// a hang, the rows that reached the list are whole pairs in sweep order, no
// file deleted before the exit lacks its rows, and no clean file is deleted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/deadline.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/scan_session.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

constexpr int ITERATIONS = 50;
constexpr unsigned SEED = 20000504;
const char* const DETECTION = "VBS.LoveLetter.A";
const char* const EXIT_QUESTION = "Are you sure you want to exit ?";
// The message box's text control.
constexpr int BOX_TEXT_ID = 0xFFFF;

// What the results list held when it was destroyed; set on the dialog's thread.
struct ListWatch {
    win::WNDPROC previous = nullptr;
    CScannerDlg* dlg = nullptr;
    Rows rows;
    int goneAtEnd = 0;
};
ListWatch g_watch;

// A file of the tree, by Windows path and Linux path.
struct TreeFile {
    std::string windowsPath;
    fs::path linuxPath;
};

// The tree shared by every scan of this process: nested folders of clean
// files with an infected one here and there.
struct Tree {
    TempMachine machine{"winxp"};
    std::vector<TreeFile> infected;
    std::vector<fs::path> clean;

    Tree()
    {
        constexpr int TOP = 10, SUB = 10, FILES_PER_FOLDER = 30, INFECTED_EVERY = 20;
        int n = 0;
        for (int top = 0; top < TOP; top++) {
            for (int sub = 0; sub <= SUB; sub++) {
                char folder[32];
                if (sub == SUB)
                    std::snprintf(folder, sizeof folder, "d%02d", top);
                else
                    std::snprintf(folder, sizeof folder, "d%02d/s%02d", top, sub);
                fs::create_directories(machine.DriveC() / folder);
                for (int f = 0; f < FILES_PER_FOLDER; f++, n++) {
                    char name[16];
                    std::snprintf(name, sizeof name, "/f%03d", f);
                    std::string relative = std::string(folder) + name;
                    fs::path file = machine.DriveC() / relative;
                    if (n % INFECTED_EVERY == 0) {
                        std::string windowsPath = "C:\\" + relative;
                        std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
                        infected.push_back({windowsPath, file});
                    } else {
                        std::ofstream(file, std::ios::binary) << "Dear friend, here is the letter " << n << ".\n";
                        clean.push_back(file);
                    }
                }
            }
        }
        RestoreInfected();
    }

    void RestoreInfected() const
    {
        for (const TreeFile& file : infected)
            std::ofstream(file.linuxPath, std::ios::binary | std::ios::trunc) << InfectedBytes();
    }
};

// How many infected files, in sweep order, are gone from the start on.
int GonePrefix(const std::vector<TreeFile>& order)
{
    int gone = 0;
    while (gone < int(order.size()) && !fs::exists(order[gone].linuxPath))
        gone++;
    return gone;
}

int GoneCount(const std::vector<TreeFile>& files)
{
    return int(std::count_if(files.begin(), files.end(), [](const TreeFile& f) { return !fs::exists(f.linuxPath); }));
}

std::vector<TreeFile> g_sweepOrder;

win::LRESULT WatchingListProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message == win::WM_DESTROY) {
        CListCtrl& list = g_watch.dlg->m_lstResults;
        for (int i = 0; i < list.GetItemCount(); i++)
            g_watch.rows.emplace_back(std::string(list.GetItemText(i, 0)), std::string(list.GetItemText(i, 1)));
        g_watch.goneAtEnd = GoneCount(g_sweepOrder);
    }
    return win::CallWindowProcA(g_watch.previous, hwnd, message, wParam, lParam);
}

// Keeps what the results list holds when the dialog goes.
void WatchResultsList(CScannerDlg& dlg)
{
    OnDialogThread(dlg, [&] {
        g_watch = ListWatch{};
        g_watch.dlg = &dlg;
        g_watch.previous = reinterpret_cast<win::WNDPROC>(win::SetWindowLongPtrA(
            dlg.m_lstResults.m_hWnd, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&WatchingListProc)));
        return win::LRESULT(0);
    });
}

// Answers Yes to the exit question once it is up. On the dialog's thread.
void AnswerExitQuestion(win::HWND dialog, const std::shared_ptr<Deadline>& deadline)
{
    win::HWND box = win::GetActiveWindow();
    char text[128] = "";
    if (box != nullptr && box != dialog && win::GetWindow(box, win::GW_OWNER) == dialog)
        win::GetWindowTextA(win::GetDlgItem(box, BOX_TEXT_ID), text, sizeof text);
    if (std::string(text) != "Are you sure you want to exit ?") {
        if (!deadline->Passed())
            win::PostCall(dialog, [dialog, deadline] { AnswerExitQuestion(dialog, deadline); });
        return;
    }
    win::SendMessageA(box, win::WM_COMMAND, win::IDYES, 0);
}

// Confirms the exit as a person does, from a call posted to the dialog's
// thread: a press that finds the dialog disabled (the final box came up
// first) does nothing and clears `pressed`, so that it is made again.
bool PressExitWhenEnabled(CScannerDlg& dlg, bool& pressed)
{
    win::HWND hwnd = dlg.m_hWnd;
    win::PostCall(hwnd, [&pressed, hwnd] {
        if (!win::IsWindowEnabled(hwnd)) {
            pressed = false;
            return;
        }
        auto deadline = std::make_shared<Deadline>("the exit question");
        win::PostCall(hwnd, [hwnd, deadline] { AnswerExitQuestion(hwnd, deadline); });
        win::HWND exitButton = win::GetDlgItem(hwnd, win::IDCANCEL);
        win::SendMessageA(hwnd, win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED),
                          reinterpret_cast<win::LPARAM>(exitButton));
    });
    return true;
}

// Dismisses the final box if it is up; true when it was. On the dialog's thread.
bool DismissFinalBox(win::HWND dialog)
{
    win::HWND box = win::GetActiveWindow();
    if (box == nullptr || box == dialog || win::GetWindow(box, win::GW_OWNER) != dialog)
        return false;
    char text[256] = {};
    win::GetWindowTextA(win::GetDlgItem(box, BOX_TEXT_ID), text, sizeof text);
    if (std::string(text) == EXIT_QUESTION)
        return false;
    win::SendMessageA(box, win::WM_COMMAND, win::IDOK, 0);
    return true;
}

class ExitStressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareHeadlessProgram();
        s_tree = std::make_unique<Tree>();
    }
    static void TearDownTestSuite() { s_tree.reset(); }

    static std::unique_ptr<Tree> s_tree;
};

std::unique_ptr<Tree> ExitStressTest::s_tree;

TEST_F(ExitStressTest, ExitAtRandomMomentsLosesNoRowAndDeletesNoCleanFile)
{
    const Tree& tree = *s_tree;
    const int total = int(tree.infected.size());

    // A whole scan first: the sweep order of the infected files, and how long
    // a scan takes here.
    Rows whole;
    auto started = steady_clock::now();
    {
        CScannerDlg dlg;
        RunWithDialog(dlg, [&] {
            RunScan(dlg);
            whole = ResultRows(dlg);
        });
    }
    const auto scanTime = duration_cast<microseconds>(steady_clock::now() - started);
    ASSERT_EQ(int(whole.size()), 2 * total);
    g_sweepOrder.clear();
    for (size_t i = 0; i < whole.size(); i += 2) {
        auto file = std::find_if(tree.infected.begin(), tree.infected.end(),
                                 [&](const TreeFile& f) { return f.windowsPath == whole[i].first; });
        ASSERT_NE(file, tree.infected.end()) << whole[i].first;
        g_sweepOrder.push_back(*file);
    }
    tree.RestoreInfected();

    std::mt19937 random(SEED);
    // A quarter past the whole scan lands on the final box.
    std::uniform_int_distribution<long long> delays(0, scanTime.count() * 5 / 4);
    for (int iteration = 0; iteration < ITERATIONS; iteration++) {
        const microseconds delay(iteration % 10 == 0 ? 0 : delays(random));
        SCOPED_TRACE("iteration " + std::to_string(iteration) + ", exit " + std::to_string(delay.count()) +
                     " us after Scan, a whole scan takes " + std::to_string(scanTime.count()) + " us");
        int goneAtExit = 0;
        bool finalBoxSeen = false;
        {
            CScannerDlg dlg;
            RunWithDialog(dlg, [&] {
                win::HWND hwnd = dlg.m_hWnd;
                WatchResultsList(dlg);
                ASSERT_TRUE(PressScan(dlg));
                std::this_thread::sleep_for(delay);
                goneAtExit = GonePrefix(g_sweepOrder);
                // A person's press of Exit reaches the dialog only while it
                // takes input: one who meets the final box answers it first.
                bool pressed = false;  // touched on the dialog's thread only
                Deadline deadline("the dialog to end after the exit was confirmed");
                while (win::IsWindow(hwnd) && !deadline.Passed()) {
                    win::SendCall(hwnd, [&] {
                        if (DismissFinalBox(hwnd))
                            finalBoxSeen = true;
                        else if (!pressed)
                            pressed = PressExitWhenEnabled(dlg, pressed);
                        return win::LRESULT(0);
                    });
                    std::this_thread::sleep_for(milliseconds(1));
                }
            });
            EXPECT_TRUE(dlg.m_scan.m_bCancel);
        }  // the destructor waits for the worker
        const Rows& rows = g_watch.rows;

        // Whole pairs for the first infected files of the sweep; only the
        // last detection may have lost its removal row to the exit, and the
        // last row its status (a row is inserted, then its status set).
        ASSERT_LE(rows.size(), size_t(2 * total));
        for (size_t i = 0; i < rows.size(); i++) {
            const std::string& expectedPath = g_sweepOrder[i / 2].windowsPath;
            EXPECT_EQ(rows[i].first, expectedPath) << "row " << i;
            if (i + 1 < rows.size() || !rows[i].second.empty()) {
                EXPECT_EQ(rows[i].second, i % 2 == 0 ? DETECTION : "Deleted") << "row " << i;
            }
        }
        const int detected = int(rows.size() + 1) / 2;
        EXPECT_GE(detected, goneAtExit) << "a file deleted before the exit has no rows";
        EXPECT_GE(int(rows.size()), 2 * goneAtExit - 1) << "a removal row before the exit was lost";
        if (finalBoxSeen) {
            EXPECT_EQ(int(rows.size()), 2 * total) << "the final box came before every row";
        }

        // Infected files go in sweep order, every detected one goes, and at
        // most the file in hand goes after the dialog has ended.
        const int goneAfterWorker = GoneCount(tree.infected);
        EXPECT_EQ(GonePrefix(g_sweepOrder), goneAfterWorker) << "infected files went out of sweep order";
        EXPECT_GE(goneAfterWorker, detected);
        EXPECT_LE(goneAfterWorker, g_watch.goneAtEnd + 1) << "more than the file in hand went after the exit";
        for (const fs::path& clean : tree.clean)
            ASSERT_TRUE(fs::exists(clean)) << "clean file deleted: " << clean;

        tree.RestoreInfected();
        if (testing::Test::HasFailure())
            break;
    }
}

}  // namespace
