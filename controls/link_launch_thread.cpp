#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "controls/link_launch.h"
#include "platform/shell32/shellapi.h"
#include "platform/user32/thread_call.h"

namespace {

// Openers may outlive every window and run on while the program ends: from
// then on their results are dropped. Never destroyed, so an opener that
// finishes during the program's end still finds it.
struct Openers {
    std::mutex mutex;
    bool ending = false;
};

Openers& TheOpeners();

void DropLaterResults()
{
    std::lock_guard lock(TheOpeners().mutex);
    TheOpeners().ending = true;
}

// Made by the first launch, on the user-interface thread.
Openers& TheOpeners()
{
    static Openers* const openers = [] {
        std::atexit(DropLaterResults);
        return new Openers;
    }();
    return *openers;
}

void Deliver(HWND hWnd, const std::function<void(int)>& done, int result)
{
    std::lock_guard lock(TheOpeners().mutex);
    if (!TheOpeners().ending)
        win::PostCall(hWnd, [done, result] { done(result); });
}

}  // namespace

void OpenAddressInBackground(HWND hWnd, LPCTSTR address, int showCommand, std::function<void(int)> done)
{
    TheOpeners();  // from here on the program's end drops the openers' results
    try {
        std::thread([hWnd, target = std::string(address), showCommand, done] {
            int result;
            try {
                result = OpenAddress(target.c_str(), showCommand);
            } catch (const std::exception&) {
                result = win::SE_ERR_OOM;
            }
            Deliver(hWnd, done, result);
        }).detach();
    } catch (const std::exception&) {
        Deliver(hWnd, done, win::SE_ERR_OOM);
    }
}
