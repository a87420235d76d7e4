// Splitting a Windows command line into its program and arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win::shell {

struct CommandLine {
    std::string program;
    std::vector<std::string> arguments;
};

// The program is the text between the first pair of quotation marks when the
// line starts with one, else the text up to the first blank. The rest is
// split the way the Windows C run-time splits arguments.
CommandLine SplitCommandLine(std::string_view line);

// Blanks separate arguments; quotation marks group blanks into one argument
// and are dropped; 2n backslashes before a quotation mark give n backslashes
// and the mark groups, 2n+1 give n backslashes and a literal mark; other
// backslashes are literal; "" inside a quoted part is a literal mark.
std::vector<std::string> SplitArguments(std::string_view text);

}  // namespace win::shell
