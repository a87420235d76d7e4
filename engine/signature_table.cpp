#include "engine/signature_table.h"

const SignatureEntry g_signatureTable[SIGNATURE_COUNT] = {
    0x01771D21061E2503,
    0x53521F1D165E3B73,
    0x670B53764A210B18,
    0x77057F1D3B1A3D15,
    0x77057F1D3B1A3D35,
    0x7C563160111A6142,
};

const char* const g_signatureNames[SIGNATURE_COUNT] = {
    "VBS.LoveLetter(mIRC)",
    "VBS.LoveLetter.C",
    "VBS.LoveLetter.B",
    "VBS.LoveLetter.A",
    "VBS.LoveLetter.D",
    "VBS.LoveLetter(html)",
};
