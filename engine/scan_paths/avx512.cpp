// Candidate scan with AVX-512 (F and BW): the filter words of 16
// consecutive windows in one register, stepping 16 windows at a time.
#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "engine/candidate_scan.h"
#include "engine/window_filter.h"

namespace {

constexpr int LANES = 16;
// GCC 12's unmasked forms of some intrinsics start from an undefined
// register and warn about it; their zero-masked forms with every lane do not.
constexpr __mmask16 ALL_LANES = 0xFFFF;

// The slot words twice over: the fourth index bit is a word bit of no
// meaning here.
constexpr std::array<std::uint32_t, LANES> SlotWordsTwice()
{
    std::array<std::uint32_t, LANES> words{};
    for (int lane = 0; lane < LANES; ++lane)
        words[lane] = g_windowFilter.words[lane % FILTER_SLOTS];
    return words;
}
alignas(64) constexpr std::array<std::uint32_t, LANES> SLOT_WORDS_TWICE = SlotWordsTwice();

#define ORVANE_AVX512 __attribute__((target("avx512f,avx512bw")))

// Lane i takes bytes i..i+3 of the 32 bytes at the block: each 128-bit
// quarter q first receives bytes 4q..4q+15, then picks its four words. The
// upper half of the widened bytes is never picked.
ORVANE_AVX512 inline __m512i GatherWords(__m256i bytes)
{
    const __m512i quarters = _mm512_setr_epi32(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6);
    const __m512i order =
        _mm512_maskz_broadcast_i32x4(ALL_LANES, _mm_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6));
    __m512i spread = _mm512_maskz_permutexvar_epi32(ALL_LANES, quarters, _mm512_castsi256_si512(bytes));
    return _mm512_shuffle_epi8(spread, order);
}

ORVANE_AVX512 inline __m256i Load32(const unsigned char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

ORVANE_AVX512 int FindCandidateAvx512(const unsigned char* pData, int nFirst, int nWindows)
{
    // A step of 16 windows moves two groups out and two in. Blocks go on
    // while its reads, 40 bytes at the block and 256 bytes on, stay in the
    // data; the portable scan finishes the rest.
    int nBlock = nFirst;
    if (nBlock + LANES + 25 <= nWindows) {
        alignas(64) std::uint32_t first[LANES];
        for (int lane = 0; lane < LANES; ++lane)
            first[lane] = WindowFilterWord(pData + nBlock + lane);
        __m512i words = _mm512_load_si512(first);
        const __m512i slotWords = _mm512_load_si512(SLOT_WORDS_TWICE.data());

        for (; nBlock + LANES + 25 <= nWindows; nBlock += LANES) {
            __m512i slots = _mm512_maskz_srli_epi32(ALL_LANES, words, g_windowFilter.nShift);
            __m512i expected = _mm512_maskz_permutexvar_epi32(ALL_LANES, slots, slotWords);
            __mmask16 passed = _mm512_cmpeq_epi32_mask(expected, words);
            if (passed != 0)
                return nBlock + __builtin_ctz(passed);
            const unsigned char* p = pData + nBlock;
            __m256i leaving = _mm256_xor_si256(Load32(p), Load32(p + GROUP_SIZE));
            __m256i entering = _mm256_xor_si256(Load32(p + WINDOW_SIZE), Load32(p + WINDOW_SIZE + GROUP_SIZE));
            words = _mm512_xor_si512(words, GatherWords(_mm256_xor_si256(leaving, entering)));
        }
    }
    return FindCandidatePortable(pData, nBlock, nWindows);
}

#undef ORVANE_AVX512

#endif
