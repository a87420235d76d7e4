/*
 * Folds one head into the digest by its bytes, size and position.
 */
#include "bench/head_window.h"

#include <cstring>

void HeadDigest::Add(const char* head, std::size_t size)
{
    std::uint64_t words = 0;
    std::size_t i = 0;
    for (; i + sizeof words <= size; i += sizeof words) {
        std::uint64_t word;
        std::memcpy(&word, head + i, sizeof word);
        words += word;
    }
    for (; i < size; i++)
        words += static_cast<unsigned char>(head[i]);
    files++;
    bytes += size;
    // Multiplying the running sum before each add makes it depend on the order heads arrive, not
    // only on their bytes.
    sum = sum * 1000003 + (words ^ size);
}
