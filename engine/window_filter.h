// The window filter: lets through every window whose hash is a signature
// and almost nothing else. Three bits of a window's filter word pick one
// of 8 slots, and the window passes when its word equals the slot's word.
#pragma once

#include <cstdint>

#include "engine/signature_table.h"
#include "engine/window_hash.h"

constexpr int FILTER_SLOTS = 8;

struct WindowFilter {
    int nShift;  // of the 3 slot bits within the filter word
    std::uint32_t words[FILTER_SLOTS];
};

constexpr unsigned FilterSlot(std::uint32_t word, int nShift)
{
    return (word >> nShift) & (FILTER_SLOTS - 1);
}

// The first shift at which the signatures' words fall into distinct slots
// (rows with the same word share one); nShift is -1 when there is none.
constexpr WindowFilter MakeWindowFilter()
{
    for (int nShift = 0; nShift <= 29; ++nShift) {
        WindowFilter filter{nShift, {}};
        // An empty slot holds a word whose slot bits name another slot.
        for (unsigned slot = 0; slot < FILTER_SLOTS; ++slot)
            filter.words[slot] = (slot ^ 1u) << nShift;
        bool taken[FILTER_SLOTS] = {};
        bool fits = true;
        for (SignatureEntry signature : g_signatureTable) {
            std::uint32_t word = FilterWordOf(signature);
            unsigned slot = FilterSlot(word, nShift);
            if (taken[slot] && filter.words[slot] != word)
                fits = false;
            taken[slot] = true;
            filter.words[slot] = word;
        }
        if (fits)
            return filter;
    }
    return {-1, {}};
}

inline constexpr WindowFilter g_windowFilter = MakeWindowFilter();
static_assert(g_windowFilter.nShift >= 0, "the signatures need a wider window filter");

inline bool PassesWindowFilter(std::uint32_t word)
{
    return g_windowFilter.words[FilterSlot(word, g_windowFilter.nShift)] == word;
}
