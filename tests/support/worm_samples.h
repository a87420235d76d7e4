// What the worm leaves on a machine, as tests plant it.
#pragma once

#include <string>

// The 8 big-endian bytes of signature row 3, "VBS.LoveLetter.A": a file that
// holds them is infected.
std::string InfectedBytes();

// A key section of system.reg with the worm's start-up entry "MSKernel32".
extern const char* const WORM_RUN_SECTION;
