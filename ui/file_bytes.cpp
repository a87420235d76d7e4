/*
 * Streams a file in 64 KiB blocks, feeding each block to a SHA-256 context and, where asked, to a
 * second descriptor, then writes the digest out as hex. WriteAll is the copying half and keeps
 * writing until a short write has all been written.
 */
#include "ui/file_bytes.h"

#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t BLOCK_SIZE = 1 << 16;

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size != 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes no bytes would otherwise loop for ever; EIO gives the caller an
            // errno to report.
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadFileBytes(int file, FileBytes& bytes, int copyTo)
{
    sha256_ctx context;
    sha256_init(&context);
    std::vector<unsigned char> block(BLOCK_SIZE);
    bytes.size = 0;
    for (;;) {
        // pread at the running size leaves the descriptor's offset where it was; reading stops at
        // the first read that returns no bytes.
        ssize_t got = ::pread(file, block.data(), block.size(), bytes.size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        sha256_update(&context, static_cast<std::size_t>(got), block.data());
        if (copyTo >= 0 && !WriteAll(copyTo, block.data(), static_cast<std::size_t>(got)))
            return false;
        // bytes.size also serves as the offset of the next read.
        bytes.size += got;
    }
    unsigned char digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    bytes.sha256.clear();
    for (unsigned char byte : digest) {
        char hex[3];
        // hex holds two digits and the terminator, so the 32 digest bytes give 64 characters.
        std::snprintf(hex, sizeof hex, "%02x", byte);
        bytes.sha256 += hex;
    }
    return true;
}
