// The main dialog when the signature engine cannot be allocated: this
// program's nothrow allocation refuses the engine's size while asked to.
#include <atomic>
#include <new>

#include <gtest/gtest.h>

#include "engine/file_head.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/input.h"
#include "tests/support/temp_machine.h"
#include "tests/ui/dialog_probe.h"

namespace {

// Atomic because the test thread sets it while allocations may run on the dialog's thread.
std::atomic<bool> g_refuseEngine{false};

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Every nothrow allocation of exactly the engine's size is refused while the flag is set,
    // including objects of other types with the same size.
    if (g_refuseEngine && size == sizeof(CSignatureEngine))
        return nullptr;
    // Other requests go through the throwing operator new, and a failure there becomes nullptr, as
    // the nothrow form needs.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

using namespace win;

namespace {

TEST(EngineFailure, DialogOpensWithoutFocusAndRefusesToScan)
{
    PrepareHeadlessProgram();
    TempMachine machine{"winxp"};
    g_refuseEngine = true;
    CProbeScannerDlg dlg;
    DialogView view;
    // It starts non-null, so the null check below fails if the read never took place.
    HWND focus = reinterpret_cast<HWND>(1);
    ShownBox box;
    RunWithDialog(dlg, [&] {
        HWND hwnd = dlg.m_hWnd;
        view = ViewOf(dlg, hwnd);
        focus = reinterpret_cast<HWND>(SendCall(hwnd, [] { return reinterpret_cast<LRESULT>(GetFocus()); }));
        // Enter still reaches Scan, which says why it cannot scan.
        PostKey(hwnd, VK_RETURN);
        box = WaitForBox(hwnd);
        Answer(box, IDOK);
        WaitUntilGone(box.hwnd);
    });
    // Cleared once the dialog is gone, so later allocations of that size succeed.
    g_refuseEngine = false;

    EXPECT_EQ(g_pEngine, nullptr);
    DialogView expected{true, true, "Press Scan button to start scan", {}, true, true};
    EXPECT_EQ(view, expected) << "the dialog opens as usual";
    EXPECT_EQ(focus, nullptr) << "no initial focus";
    EXPECT_EQ(box.caption, "Information");
    EXPECT_NE(box.text.find("No scan was started"), std::string::npos) << box.text;
    EXPECT_EQ(dlg.m_nEndCode, IDCANCEL);
}

}  // namespace
