// Shared helpers for the engine tests: the window hash in its closed form.
#pragma once

#include <cstdint>
#include <cstddef>

// XOR of the 32 big-endian 8-byte groups of the 256-byte window at window.
inline std::int64_t ClosedFormHash(const unsigned char* window)
{
    std::uint64_t hash = 0;
    for (std::size_t group = 0; group < 32; ++group) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i)
            value = (value << 8) | window[group * 8 + i];
        hash ^= value;
    }
    return static_cast<std::int64_t>(hash);
}
