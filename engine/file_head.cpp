#include "engine/file_head.h"

#include <cstring>
#include <new>

CSignatureEngine* g_pEngine = nullptr;
unsigned char g_fileHead[FILE_HEAD_SIZE];
const char* g_pszDetection = nullptr;

int CreateSignatureEngine()
{
    g_pEngine = new (std::nothrow) CSignatureEngine;
    if (g_pEngine == nullptr)
        return -1;
    return g_pEngine->Init();
}

int ExamineFileHead(FILE* pFile)
{
    if (g_pEngine == nullptr)
        return 0;

    std::memset(g_fileHead, 0, sizeof g_fileHead);
    std::fseek(pFile, 0, SEEK_SET);
    std::fread(g_fileHead, 1, FILE_HEAD_SIZE, pFile);

    int nRow = g_pEngine->ScanBuffer(g_fileHead, FILE_HEAD_SIZE);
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
