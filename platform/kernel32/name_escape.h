// Linux file names shown as Windows names. A byte that cannot stand in a
// Windows name (\ / : * ? " < > | and C0 control characters, and both bytes
// of a C1 control character U+0080..U+009F) is shown as the
// private-use character U+F000 + byte; the three bytes of a private-use
// character U+F000..U+F0FF that the Linux name itself holds are escaped the
// same way, so the escape is reversible. Other bytes, valid UTF-8 or not,
// stay as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win::paths {

// The Windows name under which a Linux directory entry is shown.
std::string WindowsNameFromLinux(std::string_view linuxName);

// Text with its control characters (C0, DEL and C1) shown as U+F000 + byte,
// as Windows names show them, and every other byte as it is: for writing
// a Linux path where a person reads it.
std::string ControlsEscaped(std::string_view text);

// The Linux name behind a Windows name; nullopt when it would not be a
// single valid Linux name (empty, ".", "..", or holding '/' or NUL).
std::optional<std::string> LinuxNameFromWindows(std::string_view windowsName);

}  // namespace win::paths
