// The signature engine: slides a 256-byte window over a buffer, keeps its
// 64-bit hash up to date and looks every hash up in the signature table.
#pragma once

#include <cstdint>

#include "engine/engine_path.h"
#include "engine/signature_table.h"

class CSignatureEngine {
public:
    // 0, or -1 when ORVANE_ENGINE_PATH names a path that cannot be taken.
    int Init();
    int Cleanup();

    // Row of the first window whose hash is in the table, or -1.
    // nSize is at least 256.
    int ScanBuffer(const unsigned char* pData, int nSize);
    // The same answer from the windows at offsets below nWindows alone;
    // the caller knows that every later window hashes to 0.
    int ScanWindows(const unsigned char* pData, int nSize, int nWindows);
    // The same answer, window after window by the rolling hash.
    int ScanBufferStepwise(const unsigned char* pData, int nSize);
    const char* GetDetectionName(int nIndex);

    void UsePath(EnginePath path);
    EnginePath GetPath() const;

    void MixByte(std::int64_t& hash, unsigned char byte);
    void InitWindow(std::int64_t& hash);
    void RollWindow(std::int64_t& hash);
    int FindSignature(std::int64_t hash);
    bool AtEnd();

    // Init sets the count, names, table and path; every scan sets the rest,
    // leaving the window on the one that matched, or else the last one.
    int m_nCount;
    const char* const* m_ppszNames;
    const unsigned char* m_pData;
    const SignatureEntry* m_pTable;
    int m_nSize;
    int m_nTail;
    int m_nHead;
    EnginePath m_path;
    CandidateScan m_pfnFindCandidate;
};
