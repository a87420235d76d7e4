/*
 * Keeps one process-wide hook behind a mutex. SetAppendHook replaces it, and an empty function
 * removes it. RunAppendHook calls it, if any, with the step reached.
 */
#include "platform/crt/append_steps.h"

#include <mutex>

namespace win::crt::detail {

namespace {

std::mutex g_hookMutex;
std::function<void(AppendStep)> g_appendHook;

}  // namespace

void SetAppendHook(std::function<void(AppendStep)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_appendHook = std::move(hook);
}

void RunAppendHook(AppendStep step)
{
    std::function<void(AppendStep)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        // The hook is copied under the lock and called after the lock is released. A hook may
        // therefore call SetAppendHook without deadlock, and a replacement made meanwhile does not
        // destroy the function while it runs.
        hook = g_appendHook;
    }
    if (hook)
        hook(step);
}

}  // namespace win::crt::detail
