#include "engine/file_head.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/window_hash.h"

CSignatureEngine* g_pEngine = nullptr;
unsigned char g_fileHead[FILE_HEAD_SIZE];
const char* g_pszDetection = nullptr;

namespace {

constexpr bool NoSignatureIsZero()
{
    for (SignatureEntry signature : g_signatureTable)
        if (signature == 0)
            return false;
    return true;
}
static_assert(NoSignatureIsZero(), "windows of zeros are passed over as clean");

// Zero-fills the head and reads it through the stream from its start;
// a read error stays on the stream's error indicator.
int ReadHeadByStream(FILE* pFile)
{
    std::memset(g_fileHead, 0, sizeof g_fileHead);
    std::fseek(pFile, 0, SEEK_SET);
    return static_cast<int>(std::fread(g_fileHead, 1, FILE_HEAD_SIZE, pFile));
}

// Reads the file's first bytes into g_fileHead by offset, past the
// stream's position and buffer, in one read: fewer bytes than asked means
// the end of the file, as it does for the regular files of local storage
// that are examined. Zeroes the bytes behind them that a scanned window
// reaches; returns the count read. Falls back on the stream where the file
// cannot be read by offset.
int ReadHead(FILE* pFile)
{
    ssize_t nGot;
    do
        nGot = pread(fileno(pFile), g_fileHead, FILE_HEAD_SIZE, 0);
    while (nGot < 0 && errno == EINTR);
    if (nGot < 0)
        return ReadHeadByStream(pFile);
    int nRead = static_cast<int>(nGot);
    std::memset(g_fileHead + nRead, 0, std::min(WINDOW_SIZE, FILE_HEAD_SIZE - nRead));
    return nRead;
}

}  // namespace

int CreateSignatureEngine()
{
    g_pEngine = new (std::nothrow) CSignatureEngine;
    if (g_pEngine == nullptr)
        return -1;
    if (g_pEngine->Init() != 0) {
        delete g_pEngine;
        g_pEngine = nullptr;
        return -1;
    }
    return 0;
}

// Only the windows that hold a byte of the file are scanned: the others
// lie in zeros and hash to 0, which is no signature. A file shorter than
// a window still has its one window scanned.
int ExamineFileHead(FILE* pFile)
{
    if (g_pEngine == nullptr)
        return 0;

    int nRead = ReadHead(pFile);
    int nWindows = std::clamp(nRead, 1, FILE_HEAD_SIZE - WINDOW_SIZE + 1);
    int nRow = g_pEngine->ScanWindows(g_fileHead, FILE_HEAD_SIZE, nWindows);
    if (nRow == -1)
        return 0;
    g_pszDetection = g_pEngine->GetDetectionName(nRow);
    return 1;
}

int ReleaseSignatureEngine()
{
    if (g_pEngine != nullptr)
        g_pEngine->Cleanup();
    delete g_pEngine;
    g_pEngine = nullptr;
    return 1;
}
