#include "engine/signature_engine.h"

#include "engine/window_hash.h"

int CSignatureEngine::Init()
{
    m_nCount = SIGNATURE_COUNT;
    m_ppszNames = g_signatureNames;
    m_pTable = g_signatureTable;
    EnginePath path;
    if (!ChooseEnginePath(path))
        return -1;
    UsePath(path);
    return 0;
}

// The table is built in: nothing to free.
int CSignatureEngine::Cleanup()
{
    return 0;
}

int CSignatureEngine::ScanBuffer(const unsigned char* pData, int nSize)
{
    return ScanWindows(pData, nSize, nSize - WINDOW_SIZE + 1);
}

// Every window that the filter lets through is looked up in the table.
int CSignatureEngine::ScanWindows(const unsigned char* pData, int nSize, int nWindows)
{
    m_pData = pData;
    m_nSize = nSize;
    int nOffset = m_pfnFindCandidate(pData, 0, nWindows);
    for (; nOffset < nWindows; nOffset = m_pfnFindCandidate(pData, nOffset + 1, nWindows)) {
        int nRow = FindSignature(WindowHash(pData + nOffset));
        if (nRow != -1) {
            m_nTail = nOffset;
            m_nHead = nOffset + WINDOW_SIZE;
            return nRow;
        }
    }
    m_nTail = nSize - WINDOW_SIZE;
    m_nHead = nSize;
    return -1;
}

int CSignatureEngine::ScanBufferStepwise(const unsigned char* pData, int nSize)
{
    m_pData = pData;
    m_nSize = nSize;

    std::int64_t hash;
    InitWindow(hash);
    for (;;) {
        int nRow = FindSignature(hash);
        if (nRow != -1)
            return nRow;
        if (AtEnd())
            return -1;
        RollWindow(hash);
    }
}

const char* CSignatureEngine::GetDetectionName(int nIndex)
{
    return m_ppszNames[nIndex];
}

void CSignatureEngine::UsePath(EnginePath path)
{
    m_path = path;
    m_pfnFindCandidate = CandidateScanOf(path);
}

EnginePath CSignatureEngine::GetPath() const
{
    return m_path;
}

// Rotates the hash left by 8 bits and XORs the byte into the low 8 bits.
void CSignatureEngine::MixByte(std::int64_t& hash, unsigned char byte)
{
    std::uint64_t bits = static_cast<std::uint64_t>(hash);
    bits = (bits << 8) | (bits >> 56);
    hash = static_cast<std::int64_t>(bits ^ byte);
}

void CSignatureEngine::InitWindow(std::int64_t& hash)
{
    hash = 0;
    for (int i = 0; i < WINDOW_SIZE; ++i)
        MixByte(hash, m_pData[i]);
    m_nTail = 0;
    m_nHead = WINDOW_SIZE;
}

// The leaving byte has rotated all the way back to the low 8 bits by now,
// since the window is a multiple of the hash's 8 byte positions.
void CSignatureEngine::RollWindow(std::int64_t& hash)
{
    MixByte(hash, m_pData[m_nHead]);
    ++m_nHead;
    hash ^= m_pData[m_nTail];
    ++m_nTail;
}

int CSignatureEngine::FindSignature(std::int64_t hash)
{
    if (m_nCount <= 0)
        return -1;
    int lo = 0;
    int hi = m_nCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (m_pTable[mid] == hash)
            return mid;
        if (m_pTable[mid] > hash)
            hi = mid;
        else
            lo = mid + 1;
    }
    return -1;
}

bool CSignatureEngine::AtEnd()
{
    return m_nHead >= m_nSize;
}
