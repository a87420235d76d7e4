/*
 * Detection names of the signature table, in the same row order as its hashes.
 */
#include "engine/signature_table.h"

const char* const g_signatureNames[SIGNATURE_COUNT] = {
    "VBS.LoveLetter(mIRC)", "VBS.LoveLetter.C", "VBS.LoveLetter.B",
    "VBS.LoveLetter.A",     "VBS.LoveLetter.D", "VBS.LoveLetter(html)",
};
