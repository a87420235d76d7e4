// Examining the head of a file that an event hands over as a descriptor.
#pragma once

#include <sys/stat.h>

#include <vector>

#include "engine/signature_engine.h"

struct HeadExamination {
    enum Outcome { CLEAN, INFECTED, NOT_EXAMINED };
    Outcome outcome = NOT_EXAMINED;
    const char* pszDetection = nullptr;
    int nError = 0;  // why it was not examined
};

// One worker's engine and head buffer: the engine keeps the state of its scan.
class CHeadExaminer {
public:
    // A copy of the process's engine; without one every file is not examined.
    CHeadExaminer();

    // Reads the first 32768 bytes of the regular file open as fd by offset
    // and looks for a signature, as the scan does. A read that fails or
    // would block (EAGAIN) leaves it not examined.
    HeadExamination Examine(int fd);

private:
    CSignatureEngine m_engine;
    CSignatureEngine* m_pEngine = nullptr;
    std::vector<unsigned char> m_head;
};
