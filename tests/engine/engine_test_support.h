// Shared helpers for the engine tests: the window hash in its closed form,
// and windows planted to hash to a chosen value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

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

// Overwrites the 256 bytes at window with random bytes whose window hash is
// target, the last nZeros of them 0 (at most 248): the first group makes up
// the difference.
inline void PlantWindow(unsigned char* window, std::int64_t target, std::mt19937_64& random, std::size_t nZeros = 0)
{
    for (std::size_t i = 0; i < 256; ++i)
        window[i] = i < 256 - nZeros ? static_cast<unsigned char>(random()) : 0;
    std::uint64_t difference = static_cast<std::uint64_t>(ClosedFormHash(window) ^ target);
    for (int i = 7; i >= 0; --i, difference >>= 8)
        window[i] ^= static_cast<unsigned char>(difference & 0xFF);
}

inline std::vector<unsigned char> RandomBytes(std::size_t size, std::mt19937_64& random)
{
    std::vector<unsigned char> bytes(size);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}
