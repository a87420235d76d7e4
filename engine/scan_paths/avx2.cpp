// Candidate scan with AVX2: the filter words of 8 consecutive windows in
// one register, stepping 8 windows at a time.
#if defined(__x86_64__)

#include <immintrin.h>

#include "engine/candidate_scan.h"
#include "engine/window_filter.h"

namespace {

constexpr int LANES = 8;

#define ORVANE_AVX2 __attribute__((target("avx2")))

// Lane i of each 128-bit half takes bytes i..i+3 of the 16 bytes at the
// block: the words of windows 0..3 in the low half, 4..7 in the high half.
ORVANE_AVX2 inline __m256i GatherWords(__m256i bytes)
{
    const __m256i order = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6, 4, 5, 6, 7, 5, 6, 7, 8, 6, 7,
                                           8, 9, 7, 8, 9, 10);
    return _mm256_shuffle_epi8(bytes, order);
}

ORVANE_AVX2 inline __m256i LoadTwice(const unsigned char* p)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace

ORVANE_AVX2 int FindCandidateAvx2(const unsigned char* pData, int nFirst, int nWindows)
{
    // Blocks go on while the step's reads, 16 bytes at the block and 256
    // bytes on, stay in the data; the portable scan finishes the rest.
    int nBlock = nFirst;
    if (nBlock + LANES + 9 <= nWindows) {
        alignas(32) std::uint32_t first[LANES];
        for (int lane = 0; lane < LANES; ++lane)
            first[lane] = WindowFilterWord(pData + nBlock + lane);
        __m256i words = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
        const __m256i slotWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g_windowFilter.words));

        for (; nBlock + LANES + 9 <= nWindows; nBlock += LANES) {
            __m256i slots = _mm256_srli_epi32(words, g_windowFilter.nShift);
            __m256i expected = _mm256_permutevar8x32_epi32(slotWords, slots);
            __m256i passed = _mm256_cmpeq_epi32(expected, words);
            if (!_mm256_testz_si256(passed, passed)) {
                unsigned lanes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(passed)));
                return nBlock + __builtin_ctz(lanes);
            }
            const unsigned char* p = pData + nBlock;
            __m256i moved = _mm256_xor_si256(LoadTwice(p), LoadTwice(p + WINDOW_SIZE));
            words = _mm256_xor_si256(words, GatherWords(moved));
        }
    }
    return FindCandidatePortable(pData, nBlock, nWindows);
}

#undef ORVANE_AVX2

#endif
