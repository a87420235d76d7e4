// Finding the file of a program named on a command line.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/windef.h"

namespace win::shell {

struct ProgramFile {
    std::filesystem::path path;
    LONG status;  // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
};

// "X:\dir\name" is looked up on the machine's drive X through the path
// layer; a name with a slash is a Linux path; a bare name is searched in the
// directories of PATH. A Windows path without a drive is not supported and
// gives ERROR_PATH_NOT_FOUND.
ProgramFile FindProgram(std::string_view name);

// The first directory of PATH that holds an executable file of that name.
ProgramFile FindOnPath(std::string_view name);

}  // namespace win::shell
