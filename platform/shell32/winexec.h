// Starting a program from a command line.
#pragma once

#include "platform/base/windef.h"

namespace win {

// Starts the program that cmdLine names (a quoted path or the text up to the
// first blank) with the rest of the line as its arguments, split as the
// Windows run-time splits them. The program is a Windows path on one of the
// machine's drives, a Linux path, or a bare name searched on PATH. Does not
// wait for the program. Greater than 32 when it started; 0 out of resources,
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT otherwise.
UINT WinExec(LPCSTR cmdLine, UINT show);

}  // namespace win
