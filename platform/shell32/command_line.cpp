/*
 * Splits a Windows-style command line into the program and its arguments. The program name has a
 * simpler rule: a leading quote runs to the next quote with no backslash escapes, otherwise the
 * name ends at the first blank. SplitArguments then applies the backslash and quote rules to the
 * rest.
 */
#include "platform/shell32/command_line.h"

namespace win::shell {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

CommandLine SplitCommandLine(std::string_view line)
{
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    line.remove_prefix(start);

    CommandLine result;
    std::size_t restAt;
    if (!line.empty() && line.front() == '"') {
        std::size_t close = line.find('"', 1);
        // With an unclosed quote the program is the rest of the line and restAt lies past the end,
        // so no arguments are split.
        if (close == std::string_view::npos)
            close = line.size();
        result.program = std::string(line.substr(1, close - 1));
        // Text right after the closing quote starts the arguments: "a"b c gives program a and
        // arguments b and c.
        restAt = close + 1;
    } else {
        std::size_t blank = line.find_first_of(" \t");
        if (blank == std::string_view::npos)
            blank = line.size();
        result.program = std::string(line.substr(0, blank));
        restAt = blank;
    }
    if (restAt < line.size())
        result.arguments = SplitArguments(line.substr(restAt));
    return result;
}

std::vector<std::string> SplitArguments(std::string_view text)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size())
            return arguments;

        std::string argument;
        bool quoted = false;
        while (i < text.size() && (quoted || !IsBlank(text[i]))) {
            std::size_t backslashes = 0;
            while (i < text.size() && text[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < text.size() && text[i] == '"') {
                // Before a quote, 2n backslashes give n and toggle quoting; 2n+1 give n and a
                // literal quote, so a\\\"b gives a\"b.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                // After backslashes the next character is left for the next pass, so a blank there
                // can still end the argument.
                if (backslashes == 0 && i < text.size())
                    argument += text[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
}

}  // namespace win::shell
