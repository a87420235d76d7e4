/*
 * Supplies the bytes a scan reports as infected and a system.reg section holding a start-up entry,
 * both for tests to plant.
 */
#include "tests/support/worm_samples.h"

std::string InfectedBytes()
{
    return std::string("\x77\x05\x7F\x1D\x3B\x1A\x3D\x15", 8);
}

const char* const WORM_RUN_SECTION =
    "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da1b2c3d4e5f60\n"
    "\"MSKernel32\"=\"C:\\\\WINDOWS\\\\SYSTEM\\\\MSKernel32.vbs\"\n";
