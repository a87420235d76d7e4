// The modal loop that moves a top-level window by the pointer or the arrow keys.
#include "platform/display/display.h"
#include "platform/user32/internal.h"

namespace win::user {
namespace {

// Pixels that one press of an arrow key moves the window.
constexpr int KEY_STEP = 8;

bool IsInput(UINT msg)
{
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCMOUSEMOVE && msg <= WM_NCLBUTTONUP);
}

struct MoveState {
    HWND top = nullptr;
    bool byPointer = false;
    POINT anchor{};  // where the pointer took hold, on the screen
    POINT start{};   // the window's corner before the move
    POINT offset{};  // how far the window has moved
    bool done = false;
    bool keep = true;
};

void Place(const MoveState& state)
{
    SetWindowPos(state.top, nullptr, state.start.x + state.offset.x, state.start.y + state.offset.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HandleKey(MoveState& state, WPARAM key)
{
    switch (key) {
    case VK_LEFT:
        state.offset.x -= KEY_STEP;
        break;
    case VK_RIGHT:
        state.offset.x += KEY_STEP;
        break;
    case VK_UP:
        state.offset.y -= KEY_STEP;
        break;
    case VK_DOWN:
        state.offset.y += KEY_STEP;
        break;
    case VK_RETURN:
        state.done = true;
        return;
    case VK_ESCAPE:
        state.done = true;
        state.keep = false;
        return;
    default:
        return;
    }
    Place(state);
}

void HandleInput(MoveState& state, const MSG& msg)
{
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HandleKey(state, msg.wParam);
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        if (!state.byPointer)
            break;
        state.offset = POINT{msg.pt.x - state.anchor.x, msg.pt.y - state.anchor.y};
        Place(state);
        state.done = msg.message == WM_LBUTTONUP;
        break;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        if (!state.byPointer)
            state.done = true;
        break;
    default:
        break;
    }
}

}  // namespace

void RunMoveLoop(HWND top, bool byPointer, POINT pointer)
{
    if (byPointer && display::Current().BeginMoveDrag(top, pointer))
        return;
    RECT outer;
    if (!GetWindowRect(top, &outer))
        return;
    MoveState state;
    state.top = top;
    state.byPointer = byPointer;
    state.anchor = pointer;
    state.start = POINT{outer.left, outer.top};
    HWND oldCapture = SetCapture(top);
    MSG msg;
    // A window that is hidden or destroyed meanwhile (its dialog ended) stays where it is.
    while (!state.done && IsWindowVisible(top) && GetCapture() == top) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (IsInput(msg.message))
            HandleInput(state, msg);
        else
            DispatchMessageA(&msg);
    }
    if (GetCapture() == top)
        SetCapture(oldCapture);
    if (!state.keep && IsWindow(top)) {
        state.offset = POINT{0, 0};
        Place(state);
    }
}

}  // namespace win::user
