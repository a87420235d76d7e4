// What the read-ahead walks share: how far the walk may run ahead of the
// heads consumed, and a digest of the heads taken in walk order, so that two
// walks can be shown to have read the same bytes in the same order.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>

constexpr std::size_t HEAD_SIZE = 32768;
// Files listed by the walk and not yet consumed, at most.
constexpr std::size_t WINDOW = 256;
// The flags every read-ahead walk opens a file with.
constexpr int HEAD_OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOATIME | O_CLOEXEC;

struct HeadDigest {
    int files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t sum = 0;

    // Takes the next head in walk order: its bytes stand in for the examination.
    void Add(const char* head, std::size_t size);
    bool operator==(const HeadDigest&) const = default;
};
