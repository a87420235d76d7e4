/*
 * Implements WinExec. It splits the command line, finds the program with FindProgram and checks
 * that it is a regular file. It then starts the program with StartProcess and hands the child to
 * ReapWhenDone instead of waiting for it. Failures come back as Windows error codes below 32, and
 * success as STARTED.
 */
#include "platform/shell32/winexec.h"

#include <cerrno>
#include <system_error>

#include "platform/base/call_boundary.h"
#include "platform/shell32/command_line.h"
#include "platform/shell32/process.h"
#include "platform/shell32/program_search.h"

namespace win {

namespace {

// What WinExec answers when the program started.
constexpr UINT STARTED = 33;

// Any errno without a Windows match gives 0, the out-of-resources answer.
UINT ResultOfSpawnError(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOEXEC:
    case EACCES:
    case EISDIR:
        return ERROR_BAD_FORMAT;
    default:
        return 0;
    }
}

}  // namespace

UINT WinExec(LPCSTR cmdLine, UINT)
{
    return CallBoundary(UINT(0), [&]() -> UINT {
        if (cmdLine == nullptr)
            return ERROR_FILE_NOT_FOUND;
        shell::CommandLine line = shell::SplitCommandLine(cmdLine);
        shell::ProgramFile program = shell::FindProgram(line.program);
        if (program.status != ERROR_SUCCESS)
            return static_cast<UINT>(program.status);

        std::error_code ec;
        // Directories and devices that are found by name are refused before any process is made.
        if (!std::filesystem::is_regular_file(program.path, ec))
            return ERROR_BAD_FORMAT;
        int pid = 0;
        int error = shell::StartProcess(program.path, line.arguments, pid);
        if (error != 0)
            return ResultOfSpawnError(error);
        shell::ReapWhenDone(pid);
        return STARTED;
    });
}

}  // namespace win
