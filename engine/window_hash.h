// The window hash in closed form, and the 32-bit filter word that the fast
// scans keep per window.
//
// The hash of the 256-byte window at p is the XOR of its 32 groups of 8
// bytes, each read big-endian (the rotation of the rolling hash has period
// 8). Its filter word is the XOR of the first 4 bytes of every group, read
// in the machine's own byte order: a plain 4-byte load per group, and the
// same 4 bytes of the hash, so every signature's window passes the filter.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/signature_table.h"

constexpr int WINDOW_SIZE = 256;
constexpr int GROUP_SIZE = 8;

inline std::uint32_t LoadFilterBytes(const unsigned char* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline std::uint64_t LoadBigEndianGroup(const unsigned char* p)
{
    std::uint64_t value = 0;
    for (int i = 0; i < GROUP_SIZE; ++i)
        value = (value << 8) | p[i];
    return value;
}

inline std::int64_t WindowHash(const unsigned char* pWindow)
{
    std::uint64_t hash = 0;
    for (int group = 0; group < WINDOW_SIZE; group += GROUP_SIZE)
        hash ^= LoadBigEndianGroup(pWindow + group);
    return static_cast<std::int64_t>(hash);
}

inline std::uint32_t WindowFilterWord(const unsigned char* pWindow)
{
    std::uint32_t word = 0;
    for (int group = 0; group < WINDOW_SIZE; group += GROUP_SIZE)
        word ^= LoadFilterBytes(pWindow + group);
    return word;
}

// The filter word of a window whose hash is the given value.
constexpr std::uint32_t FilterWordOf(SignatureEntry hash)
{
    std::uint32_t highHalf = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    if constexpr (std::endian::native == std::endian::little)
        return (highHalf >> 24) | ((highHalf >> 8) & 0xFF00) | ((highHalf << 8) & 0xFF0000) | (highHalf << 24);
    else
        return highHalf;
}
