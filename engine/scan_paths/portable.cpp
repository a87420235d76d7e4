// Candidate scan in plain C++: eight filter words, one per window offset
// modulo 8, each stepping 8 windows at a time.
#include "engine/candidate_scan.h"
#include "engine/window_filter.h"

namespace {

constexpr int LANES = GROUP_SIZE;

// Moves the filter word of the window at p to the window at p + 8: the
// group that leaves and the group that enters.
inline void StepFilterWord(std::uint32_t& word, const unsigned char* p)
{
    word ^= LoadFilterBytes(p) ^ LoadFilterBytes(p + WINDOW_SIZE);
}

}  // namespace

int FindCandidatePortable(const unsigned char* pData, int nFirst, int nWindows)
{
    std::uint32_t words[LANES] = {};
    for (int lane = 0; lane < LANES && nFirst + lane < nWindows; ++lane)
        words[lane] = WindowFilterWord(pData + nFirst + lane);

    // Whole blocks, with their words kept in registers.
    int nBlock = nFirst;
    for (; nBlock + 2 * LANES <= nWindows; nBlock += LANES) {
#pragma GCC unroll 8
        for (int lane = 0; lane < LANES; ++lane) {
            if (PassesWindowFilter(words[lane]))
                return nBlock + lane;
            StepFilterWord(words[lane], pData + nBlock + lane);
        }
    }
    for (; nBlock < nWindows; nBlock += LANES) {
        for (int lane = 0; lane < LANES && nBlock + lane < nWindows; ++lane)
            if (PassesWindowFilter(words[lane]))
                return nBlock + lane;
        for (int lane = 0; lane < LANES && nBlock + LANES + lane < nWindows; ++lane)
            StepFilterWord(words[lane], pData + nBlock + lane);
    }
    return nWindows;
}
