#include <gtest/gtest.h>

#include "platform/shell32/shellapi.h"
#include "platform/user32/winuser.h"
#include "tests/support/recording_programs.h"

namespace {

using Arguments = std::vector<std::string>;

int Open(const char* address, const char* verb = "open")
{
    // The returned handle is turned into an int through INT_PTR; a value above 32 means success,
    // anything else is an SE_ERR code.
    return static_cast<int>(
        reinterpret_cast<win::INT_PTR>(win::ShellExecuteA(nullptr, verb, address, nullptr, nullptr, win::SW_SHOW)));
}

TEST(ShellExecuteA, AnswersWithTheOpenersExitStatus)
{
    struct Case {
        int exitCode;
        int expected;  // 0: anything above 32
    } cases[] = {
        {0, 0}, {1, win::SE_ERR_FNF}, {2, win::SE_ERR_FNF}, {3, win::SE_ERR_NOASSOC}, {4, win::SE_ERR_ASSOCINCOMPLETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        RecordingPrograms programs;
        // xdg-open exits with c.exitCode, so for example 3 must come back as SE_ERR_NOASSOC.
        programs.WriteOnPath("xdg-open", c.exitCode);
        int result = Open("http://example.org/");
        if (c.expected == 0)
            EXPECT_GT(result, 32);
        else
            EXPECT_EQ(result, c.expected);
        EXPECT_EQ(programs.Arguments("xdg-open"), Arguments{"http://example.org/"});
    }
}

TEST(ShellExecuteA, HandsTheAddressOnAsOneArgument)
{
    struct Case {
        const char* address;
        const char* handedOn;
    } cases[] = {
        {"www.example.org", "http://www.example.org"},
        {"WWW.Example.org/a", "http://WWW.Example.org/a"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"https://example.org/a b;$(touch injected)&`touch injected` 'q\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RecordingPrograms programs;
        programs.WriteOnPath("xdg-open");
        // Runs inside the programs folder, so any command the address slipped into a shell would
        // create injected there, which the check below looks for.
        ASSERT_EQ(::chdir(programs.dir().c_str()), 0);
        EXPECT_GT(Open(c.address), 32);
        EXPECT_EQ(programs.Arguments("xdg-open"), Arguments{c.handedOn ? c.handedOn : c.address});
        EXPECT_FALSE(std::filesystem::exists(programs.dir() / "injected"));
        ASSERT_EQ(::chdir("/"), 0);
    }
}

TEST(ShellExecuteA, WithoutAnOpenerThereIsNoAssociation)
{
    RecordingPrograms programs;
    // PATH holds only the programs' bin folder, and no xdg-open was written into it.
    RecordingPrograms::UsePath(programs.bin().string());
    EXPECT_EQ(Open("http://example.org/"), win::SE_ERR_NOASSOC);
}

TEST(ShellExecuteA, OpensNothingForOtherVerbs)
{
    RecordingPrograms programs;
    programs.WriteOnPath("xdg-open");
    EXPECT_EQ(Open("http://example.org/", "print"), win::SE_ERR_NOASSOC);
    // nullopt means xdg-open never ran.
    EXPECT_EQ(programs.Arguments("xdg-open"), std::nullopt);
}

}  // namespace
