// Examining one file's head through the entry that names it.
#pragma once

#include "engine/signature_engine.h"
#include "scan/scan.h"

// True for an open that failed because the name holds no data of its own
// (gone since it was listed, a link, a FIFO, a socket or a device): such a
// name is passed over, not reported.
bool HoldsNoData(int nError);

// Looks for a signature in the nRead bytes read of a file's head, as
// ExamineFileHead does: the row of the variant found, or -1. pHead holds
// FILE_HEAD_SIZE bytes; those after the ones read are cleared here.
int ScanHead(CSignatureEngine& engine, unsigned char* pHead, int nRead);

// Opens the entry as fopen does for examination, reads its first 32768
// bytes into pHead (FILE_HEAD_SIZE bytes) and looks for a signature with
// pEngine (none: every file is clean), as ExamineFileHead does. Sets
// *pbFromDisk when the bytes were not all in the page cache.
ExaminedFile ExamineEntry(win::paths::Entry entry, bool bListedAsRegular, CSignatureEngine* pEngine,
                          unsigned char* pHead, bool* pbFromDisk);
