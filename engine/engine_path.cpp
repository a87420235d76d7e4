/*
 * Finds the scan paths this processor can run, picks one from ORVANE_ENGINE_PATH or else the
 * widest it runs, and maps a path to its candidate-scan function. ChooseEnginePath and
 * AvailableEnginePaths both check support through ProcessorRuns.
 */
#include "engine/engine_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Ordered narrowest to widest, so AvailableEnginePaths keeps that order and its last entry is the
// widest.
constexpr EnginePath ALL_PATHS[] = {EnginePath::Portable, EnginePath::Avx2, EnginePath::Avx512};

bool ProcessorRuns(EnginePath path)
{
#if defined(__x86_64__)
    if (path == EnginePath::Avx2)
        return __builtin_cpu_supports("avx2");
    // Both F and BW are required because the avx512 scan uses BW's byte shuffle.
    if (path == EnginePath::Avx512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    // Off x86-64 only the portable path runs.
    return path == EnginePath::Portable;
}

}  // namespace

const char* EnginePathName(EnginePath path)
{
    switch (path) {
    case EnginePath::Avx2:
        return "avx2";
    case EnginePath::Avx512:
        return "avx512";
    case EnginePath::Portable:
        break;
    }
    return "portable";
}

std::vector<EnginePath> AvailableEnginePaths()
{
    std::vector<EnginePath> paths;
    for (EnginePath path : ALL_PATHS)
        if (ProcessorRuns(path))
            paths.push_back(path);
    return paths;
}

bool ChooseEnginePath(EnginePath& path)
{
    const char* pszForced = std::getenv("ORVANE_ENGINE_PATH");
    if (pszForced == nullptr || *pszForced == '\0') {
        // Portable always passes ProcessorRuns, so the list is never empty and back() is the
        // widest path.
        path = AvailableEnginePaths().back();
        return true;
    }
    // The match is exact and case-sensitive, so "AVX2" matches nothing and falls through to the
    // error.
    for (EnginePath candidate : ALL_PATHS) {
        if (std::strcmp(pszForced, EnginePathName(candidate)) != 0)
            continue;
        if (!ProcessorRuns(candidate)) {
            std::fprintf(stderr, "ORVANE_ENGINE_PATH=%s: this processor lacks it\n", pszForced);
            return false;
        }
        path = candidate;
        return true;
    }
    std::fprintf(stderr, "ORVANE_ENGINE_PATH=%s: no such path (portable, avx2, avx512)\n", pszForced);
    return false;
}

CandidateScan CandidateScanOf(EnginePath path)
{
    switch (path) {
#if defined(__x86_64__)
    case EnginePath::Avx2:
        return FindCandidateAvx2;
    case EnginePath::Avx512:
        return FindCandidateAvx512;
#endif
    // Off x86-64 the Avx2 and Avx512 cases also land here, though ChooseEnginePath never picks
    // them there.
    default:
        return FindCandidatePortable;
    }
}
