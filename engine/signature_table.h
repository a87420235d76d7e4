// The built-in signature table: six window-hash signatures of the
// VBS.LoveLetter variants and their detection names, row for row.
#pragma once

#include <cstdint>

// One signature: the window hash of a 256-byte stretch of a variant.
using SignatureEntry = std::int64_t;

constexpr int SIGNATURE_COUNT = 6;

// Ascending as signed 64-bit values, so the table can be searched by halves.
inline constexpr SignatureEntry g_signatureTable[SIGNATURE_COUNT] = {
    0x01771D21061E2503, 0x53521F1D165E3B73, 0x670B53764A210B18,
    0x77057F1D3B1A3D15, 0x77057F1D3B1A3D35, 0x7C563160111A6142,
};

// Defined once, so that every detection points at the same texts.
extern const char* const g_signatureNames[SIGNATURE_COUNT];
