// orvane-guard PATH...: refuses opens of files that hold the worm and
// removes infected files as they are written, under the watched paths.
#include <pthread.h>

#include <csignal>
#include <cstdio>

#include "engine/file_head.h"
#include "guard/guard.h"

int main(int argc, char** argv)
{
    std::string error;
    std::optional<GuardOptions> options = ParseGuardOptions(argc, argv, &error);
    if (!options) {
        std::fprintf(stderr, "orvane-guard: %s\nusage: orvane-guard [--json] [--deadline-ms N] [--queue N] PATH...\n",
                     error.c_str());
        return 2;
    }
    std::optional<CWatchedPaths> watched = CWatchedPaths::Resolve(options->paths, &error);
    if (!watched) {
        std::fprintf(stderr, "orvane-guard: %s\n", error.c_str());
        return 2;
    }
    if (CreateSignatureEngine() != 0) {
        std::fprintf(stderr, "orvane-guard: the signature engine cannot be made\n");
        return 1;
    }
    // Taken by the guard's signalfd alone, in every thread started below.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGUSR1, SIGTERM, SIGINT})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A reader of standard error that went away costs the lines, not the guard.
    std::signal(SIGPIPE, SIG_IGN);

    int nResult;
    {
        CDecisionLog log(options->bJson);
        CGuard guard(*options, std::move(*watched), log);
        nResult = guard.Run();
    }
    ReleaseSignatureEngine();
    return nResult;
}
