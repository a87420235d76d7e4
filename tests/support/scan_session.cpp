/*
 * Drives the main dialog from the test body's thread by handing small lambdas to the dialog's
 * thread, either waiting for their result through OnDialogThread or queuing them with PostCall.
 * RecordStatusLine replaces the status control's window procedure with RecordingProc, which logs
 * every text set on it together with the Scan button's state at that moment. That logging goes
 * through the single global g_recorder, so only one dialog can be recorded at a time. PressScan,
 * AnswerFinalBox and RunScan press Scan as a click would and find the box the dialog owns by
 * polling the active window until a Deadline passes. ConfirmExitSoon only queues its work, so it
 * returns before the exit has happened.
 */
#include "tests/support/scan_session.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/deadline.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/input.h"

using namespace win;

namespace {

// The message box's text control.
constexpr int BOX_TEXT_ID = 0xFFFF;

// Filled by RecordStatusLine and read by RecordingProc on every message; previous must be set
// before any message reaches the replaced procedure, and texts must outlive the recording.
struct Recorder {
    WNDPROC previous = nullptr;
    HWND scanButton = nullptr;
    std::vector<StatusText>* texts = nullptr;
    std::function<void(const std::string&)> onText;
};

// Touched only on the dialog's thread.
Recorder g_recorder;

// The control's own procedure handles the message first, so the text is already in place when it
// is logged; only WM_SETTEXT is logged, with lParam read as the new text.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CallWindowProcA(g_recorder.previous, hwnd, message, wParam, lParam);
    if (message == WM_SETTEXT) {
        std::string text = reinterpret_cast<LPCSTR>(lParam);
        g_recorder.texts->push_back({text, IsWindowEnabled(g_recorder.scanButton) != FALSE});
        if (g_recorder.onText)
            g_recorder.onText(text);
    }
    return result;
}

HWND ScanButton(CScannerDlg& dlg)
{
    return GetDlgItem(dlg.m_hWnd, IDOK);
}

// The box owned by the dialog that is up now, or nullptr. On the dialog's thread.
HWND OwnedBox(HWND dialog)
{
    // Only a window owned directly by the dialog counts: no active window, the dialog itself
    // active, or an active window with another owner all give nullptr.
    HWND box = GetActiveWindow();
    if (box == nullptr || box == dialog || GetWindow(box, GW_OWNER) != dialog)
        return nullptr;
    return box;
}

// Presses Scan on the dialog's thread.
void Press(HWND dialog, int id)
{
    // Sent rather than posted, so the dialog's command handler has run by the time this returns;
    // the message carries BN_CLICKED and the control's handle, as a real click does.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

void RecordStatusLine(CScannerDlg& dlg, std::vector<StatusText>* texts, std::function<void(const std::string&)> onText)
{
    OnDialogThread(dlg, [&] {
        HWND status = dlg.m_ctlStatus.m_hWnd;
        g_recorder.scanButton = ScanButton(dlg);
        g_recorder.texts = texts;
        g_recorder.onText = std::move(onText);
        g_recorder.previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
        return LRESULT(0);
    });
}

bool PressScan(CScannerDlg& dlg)
{
    return OnDialogThread(dlg, [&] {
               Press(dlg.m_hWnd, IDOK);
               // A press counts as taken when the Scan button is greyed right after it; the answer
               // crosses threads as an LRESULT of 1 or 0.
               return LRESULT(!IsWindowEnabled(ScanButton(dlg)));
           }) != 0;
}

FinalBox AnswerFinalBox(CScannerDlg& dlg)
{
    FinalBox found{};
    Deadline deadline("the final box");
    // Polls every millisecond; if the deadline passes before a box shows, found keeps its
    // value-initialized state: empty strings and false flags.
    for (bool done = false; !done && !deadline.Passed();) {
        done = OnDialogThread(dlg, [&] {
                   HWND box = OwnedBox(dlg.m_hWnd);
                   if (box == nullptr)
                       return LRESULT(0);
                   found.caption = WindowText(box);
                   found.text = WindowText(GetDlgItem(box, BOX_TEXT_ID));
                   found.status = WindowText(dlg.m_ctlStatus.m_hWnd);
                   found.scanEnabled = IsWindowEnabled(ScanButton(dlg)) != FALSE;
                   // Pressed while the box is still up; scanPressIgnored is true when the button
                   // is still enabled afterwards.
                   Press(dlg.m_hWnd, IDOK);
                   found.scanPressIgnored = IsWindowEnabled(ScanButton(dlg)) != FALSE;
                   // Dismissed only after every read, so status and button reflect the moment the
                   // box was up.
                   SendMessageA(box, WM_COMMAND, IDOK, 0);
                   return LRESULT(1);
               }) != 0;
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return found;
}

FinalBox RunScan(CScannerDlg& dlg)
{
    // An empty FinalBox comes back when no press was taken before WaitUntil gave up.
    if (!WaitUntil([&dlg] { return PressScan(dlg); }, "a press of Scan to start a scan"))
        return {};
    return AnswerFinalBox(dlg);
}

std::vector<std::pair<std::string, std::string>> ResultRows(CScannerDlg& dlg)
{
    std::vector<std::pair<std::string, std::string>> rows;
    OnDialogThread(dlg, [&] {
        for (int i = 0; i < dlg.m_lstResults.GetItemCount(); i++)
            rows.emplace_back(std::string(dlg.m_lstResults.GetItemText(i, 0)),
                              std::string(dlg.m_lstResults.GetItemText(i, 1)));
        return LRESULT(0);
    });
    return rows;
}

namespace {

// Answers Yes to the exit question once it is up; looks again until it is.
void AnswerExitQuestion(HWND dialog, const std::shared_ptr<Deadline>& deadline)
{
    // Reposts itself through PostCall until the exit question is the active owned box or the
    // deadline passes; the text check keeps it from answering any other box the dialog owns.
    HWND box = OwnedBox(dialog);
    if (box == nullptr || WindowText(GetDlgItem(box, BOX_TEXT_ID)) != "Are you sure you want to exit ?") {
        if (!deadline->Passed())
            PostCall(dialog, [dialog, deadline] { AnswerExitQuestion(dialog, deadline); });
        return;
    }
    SendMessageA(box, WM_COMMAND, IDYES, 0);
}

}  // namespace

void ConfirmExitSoon(CScannerDlg& dlg)
{
    HWND dialog = dlg.m_hWnd;
    // Press(IDCANCEL) is queued first; the answerer behind it is dispatched by whatever message
    // loop runs on the dialog's thread next, which can be the question's own loop while the press
    // is still inside its handler.
    PostCall(dialog, [dialog] { Press(dialog, IDCANCEL); });
    // Shared so that one Deadline outlives this function and keeps a single clock across every
    // repost of AnswerExitQuestion.
    auto deadline = std::make_shared<Deadline>("the exit question");
    PostCall(dialog, [dialog, deadline] { AnswerExitQuestion(dialog, deadline); });
}
