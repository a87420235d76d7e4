// The signature engine: slides a 256-byte window over a buffer, keeps its
// 64-bit hash up to date and looks every hash up in the signature table.
#pragma once

#include <cstdint>

#include "engine/signature_table.h"

class CSignatureEngine {
public:
    int Init();
    int Cleanup();

    // Row of the first window whose hash is in the table, or -1.
    // nSize is at least 256.
    int ScanBuffer(const unsigned char* pData, int nSize);
    const char* GetDetectionName(int nIndex);

    void MixByte(std::int64_t& hash, unsigned char byte);
    void InitWindow(std::int64_t& hash);
    void RollWindow(std::int64_t& hash);
    int FindSignature(std::int64_t hash);
    bool AtEnd();

    // Init sets the count, names and table; every ScanBuffer sets the rest.
    int m_nCount;
    const char* const* m_ppszNames;
    const unsigned char* m_pData;
    const SignatureEntry* m_pTable;
    int m_nSize;
    int m_nTail;
    int m_nHead;
};
