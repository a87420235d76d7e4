// A window procedure that throws: the calls that ran it fail with their
// failure results, and nothing leaves them.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/display/display.h"
#include "platform/user32/winuser.h"

using namespace win;

namespace {

// Private message numbers above WM_USER. Each one makes ThrowingProc throw a different standard
// exception type.
constexpr UINT THROW_BAD_ALLOC = WM_USER + 1;
constexpr UINT THROW_OUT_OF_RANGE = WM_USER + 2;
constexpr UINT THROW_SYSTEM_ERROR = WM_USER + 3;

// Any other message returns 7, so a nonzero result shows the procedure ran and returned normally.
LRESULT ThrowingProc(HWND, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case THROW_BAD_ALLOC:
        throw std::bad_alloc();
    case THROW_OUT_OF_RANGE:
        throw std::out_of_range("row");
    case THROW_SYSTEM_ERROR:
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    default:
        return 7;
    }
}

TEST(CallBoundary, AnExceptionFromAWindowProcedureFailsTheCallThatRanIt)
{
    display::UseHeadless();
    HWND hwnd = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ThrowingProc));
    // WM_NULL takes the default branch, which proves the replacement procedure is installed.
    EXPECT_EQ(SendMessageA(hwnd, WM_NULL, 0, 0), 7);
    for (UINT msg : {THROW_BAD_ALLOC, THROW_OUT_OF_RANGE, THROW_SYSTEM_ERROR}) {
        SCOPED_TRACE(msg);
        // Both a sent and a dispatched message must return 0 rather than let the exception escape
        // the call.
        EXPECT_EQ(SendMessageA(hwnd, msg, 0, 0), 0);
        // This MSG is built by hand, so DispatchMessageA runs the procedure without going through
        // a queue.
        MSG posted{hwnd, msg, 0, 0, 0, {}};
        EXPECT_EQ(DispatchMessageA(&posted), 0);
    }
    DestroyWindow(hwnd);
}

}  // namespace
