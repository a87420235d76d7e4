// The one engine of the process and the examination of a file's head.
#pragma once

#include <cstdio>

#include "engine/signature_engine.h"

constexpr int FILE_HEAD_SIZE = 32768;

extern CSignatureEngine* g_pEngine;
// Receives the head of the file under examination; shared by every file.
extern unsigned char g_fileHead[FILE_HEAD_SIZE];
// Name of the variant found by the last positive examination.
extern const char* g_pszDetection;

// Creates g_pEngine: 0, or -1 when it cannot be allocated.
int CreateSignatureEngine();

// 1 when the first 32768 bytes of the open stream hold a signature, after
// pointing g_pszDetection at its name; 0 otherwise, and always 0 without
// an engine. A read error is left on the stream (ferror).
int ExamineFileHead(FILE* pFile);

// Frees g_pEngine (nothing when it is null) and returns 1.
int ReleaseSignatureEngine();
