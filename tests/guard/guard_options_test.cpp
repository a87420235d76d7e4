// The guard's command line.
#include <gtest/gtest.h>

#include "guard/guard_options.h"

namespace {

// Checks ParseGuardOptions through Parse, which puts a program name first, builds an argv of
// pointers into its own copy of the strings and passes that count. One test reads flags, bounds
// and paths, including a path after "--" that starts with a dash. The other runs a table of
// command lines that must be refused and compares the exact error text written through pError.
std::optional<GuardOptions> Parse(std::vector<std::string> arguments, std::string* pError)
{
    // Taking argv[0] puts the listed arguments where they would be for a launched program, so
    // index 1 is the first test argument.
    arguments.insert(arguments.begin(), "orvane-guard");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    return ParseGuardOptions(static_cast<int>(argv.size()), argv.data(), pError);
}

TEST(GuardOptionsTest, ReadsPathsAndBounds)
{
    std::string error;
    std::optional<GuardOptions> options =
        Parse({"--json", "--deadline-ms", "40", "/srv/share", "--queue", "8", "--", "-odd"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->bJson);
    EXPECT_EQ(options->deadline.count(), 40);
    EXPECT_EQ(options->nQueue, 8u);
    EXPECT_EQ(options->paths, (std::vector<std::string>{"/srv/share", "-odd"}));
}

TEST(GuardOptionsTest, RefusesWhatCannotBeBounded)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{}, "no PATH to watch"},
        {{"--deadline-ms", "0", "/srv"}, "--deadline-ms needs a whole number from 1 to 60000"},
        {{"--deadline-ms", "60001", "/srv"}, "--deadline-ms needs a whole number from 1 to 60000"},
        {{"--queue", "8x", "/srv"}, "--queue needs a whole number from 1 to 1048576"},
        {{"/srv", "--queue"}, "--queue needs a whole number from 1 to 1048576"},
        {{"--fast", "/srv"}, "unknown option --fast"},
    };
    // Each row carries the exact message. 0 and 60001 lie one past each end of the deadline range,
    // "8x" has trailing text, and a final "--queue" has no value after it.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.arguments, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
