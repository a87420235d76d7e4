/*
 * Checks SplitCommandLine against a table of lines and the program and arguments each must give,
 * following Windows quoting rules: a quoted program ends at its closing quote even with no blank
 * after it, backslashes are literal unless they come before a quote, and a doubled quote inside
 * quotes gives one quote.
 */
#include <gtest/gtest.h>

#include "platform/shell32/command_line.h"

namespace {

using Arguments = std::vector<std::string>;

TEST(SplitCommandLine, SplitsProgramAndArgumentsTheWindowsWay)
{
    struct Case {
        const char* line;
        const char* program;
        Arguments arguments;
    } cases[] = {
        {"prog", "prog", {}},
        {"  prog a  b\tc ", "prog", {"a", "b", "c"}},
        {R"("C:\Program Files\IE\iexplore.exe" -nohome  http://x/)",
         R"(C:\Program Files\IE\iexplore.exe)",
         {"-nohome", "http://x/"}},
        {R"("C:\a b\p.exe"http://x/)", R"(C:\a b\p.exe)", {"http://x/"}},
        {R"("C:\unclosed\p.exe)", R"(C:\unclosed\p.exe)", {}},
        {R"(C:\Program Files\p.exe)", R"(C:\Program)", {R"(Files\p.exe)"}},
        {R"(p "a b" c)", "p", {"a b", "c"}},
        {R"(p a"b c"d)", "p", {"ab cd"}},
        {R"(p "")", "p", {""}},
        {R"(p a\b\\c)", "p", {R"(a\b\\c)"}},
        {R"(p a\"b)", "p", {R"(a"b)"}},
        {R"(p a\\"b c")", "p", {R"(a\b c)"}},
        {R"(p a\\\"b)", "p", {R"(a\"b)"}},
        {R"(p "a\\" b)", "p", {R"(a\)", "b"}},
        {R"(p "say ""hi""")", "p", {R"(say "hi")"}},
        {R"(p http://x/?a=1&b=2;c|d)", "p", {"http://x/?a=1&b=2;c|d"}},
    };
    // SCOPED_TRACE adds the line to every failure message, so the failing row can be found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // For p a\\\"b, the first two backslashes become one and the third escapes the quote,
        // which gives a\"b.
        win::shell::CommandLine line = win::shell::SplitCommandLine(c.line);
        EXPECT_EQ(line.program, c.program);
        EXPECT_EQ(line.arguments, c.arguments);
    }
}

}  // namespace
