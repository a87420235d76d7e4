#include "tests/support/input.h"

#include <memory>

#include "platform/user32/thread_call.h"

using namespace win;

namespace {

struct Steps {
    HWND hwnd;
    std::vector<std::function<void()>> steps;
    std::function<void()> last;
};

void RunStep(const std::shared_ptr<Steps>& run, size_t index)
{
    PostCall(run->hwnd, [run, index] {
        if (index == run->steps.size()) {
            run->last();
            return;
        }
        run->steps[index]();
        RunStep(run, index + 1);
    });
}

}  // namespace

void PostKey(HWND hwnd, UINT key, bool alt)
{
    PostMessageA(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1);
    PostMessageA(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, key, LPARAM(0xC0000001));
}

void PressKey(UINT key)
{
    PostKey(GetFocus(), key);
}

void ClickItem(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    RECT client;
    GetClientRect(item, &client);
    const LPARAM middle = MAKELPARAM(WORD(client.right / 2), WORD(client.bottom / 2));
    PostMessageA(item, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    PostMessageA(item, WM_LBUTTONUP, 0, middle);
}

std::string WindowText(HWND hwnd)
{
    std::string text(size_t(GetWindowTextLengthA(hwnd)) + 1, '\0');
    text.resize(size_t(GetWindowTextA(hwnd, text.data(), int(text.size()))));
    return text;
}

void RunSteps(HWND hwnd, std::vector<std::function<void()>> steps, std::function<void()> last)
{
    RunStep(std::make_shared<Steps>(Steps{hwnd, std::move(steps), std::move(last)}), 0);
}
