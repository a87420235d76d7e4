// The scans for candidate windows, one per instruction set, all with the
// same answer: the first of the nWindows windows at pData, from offset
// nFirst on, that passes the window filter, or nWindows when none does.
// pData holds nWindows + 255 readable bytes.
#pragma once

using CandidateScan = int (*)(const unsigned char* pData, int nFirst, int nWindows);

int FindCandidatePortable(const unsigned char* pData, int nFirst, int nWindows);
#if defined(__x86_64__)
int FindCandidateAvx2(const unsigned char* pData, int nFirst, int nWindows);
int FindCandidateAvx512(const unsigned char* pData, int nFirst, int nWindows);
#endif
