/*
 * Prepares the headless program and runs the real dialog modally while a test body drives it from
 * a second thread. RunWithDialog's driver waits for the window, sends an empty call through the
 * dialog's thread, runs the body, then posts EndDialog so DoModal returns and the driver can be
 * joined. OnDialogThread runs code on the dialog's thread after everything posted before it.
 */
#include "tests/support/dialog_harness.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "framework/framework.h"
#include "platform/display/display.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/deadline.h"
#include "ui/program_resources.h"

void PrepareHeadlessProgram()
{
    win::display::UseHeadless();
    win::RegisterModuleResources(AfxGetResourceHandle(), ProgramResources());
}

LRESULT OnDialogThread(CScannerDlg& dlg, const std::function<LRESULT()>& fn)
{
    // A posted call runs after every call posted before it; then read.
    auto drained = std::make_shared<std::promise<void>>();
    // A posted call waits behind all calls posted earlier, so the promise is set only once they
    // have run.
    win::PostCall(dlg.m_hWnd, [drained] { drained->set_value(); });
    // A dialog thread that never drains within WAIT_LIMIT fails the test and yields 0 instead of
    // hanging.
    if (drained->get_future().wait_for(WAIT_LIMIT) != std::future_status::ready) {
        ADD_FAILURE() << "gave up waiting for the dialog's thread to run what was posted before";
        return 0;
    }
    return win::SendCall(dlg.m_hWnd, fn);
}

void RunWithDialog(CScannerDlg& dlg, const std::function<void()>& body)
{
    std::thread driver([&dlg, &body] {
        if (!WaitUntil([&dlg] { return dlg.m_hWnd != nullptr; }, "the dialog's window"))
            return;
        win::HWND hwnd = dlg.m_hWnd;
        // This empty call returns only once the dialog's thread handles calls.
        win::SendCall(hwnd, [] { return LRESULT(0); });
        body();
        // Posted, so it queues behind anything body posted.
        win::PostCall(hwnd, [&dlg] { dlg.EndDialog(win::IDCANCEL); });
    });
    dlg.DoModal();
    driver.join();
}

void DropPermissionOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capget, &header, data);
    const unsigned overrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER;
    // Only the effective set loses these; the permitted set is left as it was.
    data[0].effective &= ~overrides;
    syscall(SYS_capset, &header, data);
}
