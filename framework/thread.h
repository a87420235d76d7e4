// Worker threads: AfxBeginThread and the thread object it returns.
#pragma once

#include <memory>

#include "framework/object.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

// Linux runs every thread of the program at one priority; the value is accepted as given.
constexpr int THREAD_PRIORITY_NORMAL = 0;

struct SECURITY_ATTRIBUTES;

// A running or finished worker. The framework keeps the object until the process ends,
// so the pointer that AfxBeginThread returns may be dropped or kept and waited on later.
class CWinThread : public CObject {
    DECLARE_DYNAMIC(CWinThread)
public:
    struct State;

    explicit CWinThread(std::shared_ptr<State> state);

    HANDLE m_hThread;   // identifies the thread; valid as long as the object
    DWORD m_nThreadID;  // small number unique within the process

    // Blocks until the thread function has returned; gives its result.
    UINT WaitForExit() const;
    BOOL HasExited() const;

private:
    std::shared_ptr<State> m_state;
};

// Starts pfnThreadProc(pParam) on a new thread. nStackSize 0 takes the default stack;
// the only creation flag is 0 (run at once). Returns nullptr if no thread could be started.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           SECURITY_ATTRIBUTES* lpSecurityAttrs = nullptr);
