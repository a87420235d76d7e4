// The built-in signature table: six window-hash signatures of the
// VBS.LoveLetter variants and their detection names, row for row.
#pragma once

#include <cstdint>

// One signature: the window hash of a 256-byte stretch of a variant.
using SignatureEntry = std::int64_t;

constexpr int SIGNATURE_COUNT = 6;

// Ascending as signed 64-bit values, so the table can be searched by halves.
extern const SignatureEntry g_signatureTable[SIGNATURE_COUNT];
extern const char* const g_signatureNames[SIGNATURE_COUNT];
