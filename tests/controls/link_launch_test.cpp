/*
 * Checks link opening against a throwaway machine root. Each test writes recorded programs onto
 * the path, builds a system.reg that maps .htm to an htmlfile open command, calls OpenAddress,
 * then compares its return value and the arguments each recorded program received. A return above
 * 32 counts as success. Smaller values are the codes that OpenErrorText turns into messages, as
 * its table at the end lists.
 */
#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>

#include "controls/link_launch.h"
#include "platform/advapi32/winreg.h"
#include "platform/user32/winuser.h"
#include "tests/support/recording_programs.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

const char* const ADDRESS = "http://www.example.org/?a=1&b=2";

// Text as it stands between the quotation marks of a registry file value.
std::string RegistryText(const std::string& text)
{
    // Each backslash and each quote gets a backslash in front, so C:\P becomes C:\\P and a quote
    // becomes a backslash followed by the quote.
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A machine root whose system.reg registers ".htm" as htmlfile with the given
// default value of its open command key (a registry file value, e.g. "\"...\""
// or "dword:00000001"); no ".htm" key when htmClass is empty.
class LinkLaunchTest : public ::testing::Test {
protected:
    void MakeMachine(const std::string& htmClass, const std::optional<std::string>& commandValue)
    {
        // A std::list keeps every earlier machine alive and at a stable address while a new one is
        // added for the next case.
        TempMachine& machine = m_machines.emplace_back();
        fs::create_directories(machine.DriveC() / "Program Files" / "Web");
        std::string keys;
        if (!htmClass.empty())
            keys += "[Software\\\\Classes\\\\.htm] 1700000000\n#time=1da1b2c3d4e5f60\n@=\"" + htmClass + "\"\n\n";
        // With no value the command key is left out entirely, which the shell-result test uses as
        // one of its failure cases.
        if (commandValue)
            keys +=
                "[Software\\\\Classes\\\\htmlfile\\\\shell\\\\open\\\\command] 1700000000\n"
                "#time=1da1b2c3d4e5f60\n@=" +
                *commandValue + "\n\n";
        machine.WriteSystemReg(keys);
    }

    void MakeMachineWithCommand(const std::string& command)
    {
        // Escaping and then quoting stores the command as a text value, so a Windows path keeps
        // its backslashes once read back.
        MakeMachine("htmlfile", "\"" + RegistryText(command) + "\"");
    }

    RecordingPrograms m_programs;
    std::list<TempMachine> m_machines;  // the last one made is in use
};

TEST_F(LinkLaunchTest, FallbackStartsTheRegisteredProgramWithTheAddress)
{
    struct Case {
        const char* name;
        const char* command;
        Arguments expected;
    } cases[] = {
        {"quoted placeholder is dropped with every later argument", R"(web -nohome "%1" -extra)", {"-nohome", ADDRESS}},
        {"unquoted placeholder is cut at the percent sign", R"(web -url=%1 -extra)", {"-url=", ADDRESS}},
        {"without a placeholder the address is appended", "web -nohome", {"-nohome", ADDRESS}},
        {"a program named by its Windows path", R"("C:\Program Files\Web\web.sh" "%1")", {ADDRESS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case keeps one case's recorded arguments out of the next case's
        // checks.
        RecordingPrograms programs;
        programs.WriteOnPath("xdg-open", 3);
        programs.WriteOnPath("web");
        MakeMachineWithCommand(c.command);
        programs.Write(m_machines.back().DriveC() / "Program Files" / "Web" / "web.sh", "web");

        EXPECT_GT(OpenAddress(ADDRESS, win::SW_SHOW), 32);
        // xdg-open is tried first with the address alone; the registered program is only started
        // after that.
        EXPECT_EQ(programs.Arguments("xdg-open"), Arguments{ADDRESS});
        EXPECT_EQ(programs.Arguments("web", true), c.expected);
    }
}

TEST_F(LinkLaunchTest, AnAddressOfAnyLengthIsHandedOnWhole)
{
    m_programs.WriteOnPath("xdg-open", 3);
    m_programs.WriteOnPath("web");
    MakeMachineWithCommand(R"(web "%1")");
    // The 2000 extra characters put the address well past the 260-character buffers, so any
    // truncation would show in the recorded argument.
    std::string address = "http://example.org/" + std::string(2000, 'a');
    EXPECT_GT(OpenAddress(address.c_str(), win::SW_SHOW), 32);
    EXPECT_EQ(m_programs.Arguments("web", true), Arguments{address});
}

TEST_F(LinkLaunchTest, AnswersTheShellsResultWhenTheFallbackCannotBeFound)
{
    // The text between the outer quotes is "web " plus 300 x characters, 304 in all, past the 259
    // the case name allows.
    std::string longCommand = "\"web " + std::string(300, 'x') + "\"";
    struct Case {
        const char* name;
        std::string htmClass;
        std::optional<std::string> commandValue;
    } cases[] = {
        {"no .htm key", "", "\"web \\\"%1\\\"\""},
        {"no open command key", "htmlfile", std::nullopt},
        {"command longer than 259 characters", "htmlfile", longCommand},
        {"command that is not text", "htmlfile", "dword:00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrograms programs;
        programs.WriteOnPath("xdg-open", 4);
        programs.WriteOnPath("web");
        MakeMachine(c.htmClass, c.commandValue);
        // 27 is the association message in OpenErrorText's table. The fallback's own lookup
        // failure must not replace what the shell answered.
        EXPECT_EQ(OpenAddress(ADDRESS, win::SW_SHOW), 27);
    }
}

TEST_F(LinkLaunchTest, ShellSuccessNeedsNoFallback)
{
    // The registered program is not on the path, so a success result shows the fallback was never
    // started.
    m_programs.WriteOnPath("xdg-open", 0);
    MakeMachineWithCommand(R"(missing-web-program "%1")");
    EXPECT_GT(OpenAddress(ADDRESS, win::SW_SHOW), 32);
}

TEST_F(LinkLaunchTest, FallbackThatCannotStartAnswersWhy)
{
    m_programs.WriteOnPath("xdg-open", 3);
    MakeMachineWithCommand(R"(missing-web-program "%1")");
    // 2 is "file not found" in the table: the fallback ran but its program does not exist.
    EXPECT_EQ(OpenAddress(ADDRESS, win::SW_SHOW), 2);
}

TEST_F(LinkLaunchTest, ReadKeyDefaultValueLeavesTheBufferAloneOnFailure)
{
    MakeMachine("htmlfile", std::nullopt);
    char buffer[260] = "untouched";
    // No command key exists here, so the read must fail with a nonzero result and write nothing
    // into the buffer.
    EXPECT_NE(ReadKeyDefaultValue(win::HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", buffer), 0);
    EXPECT_STREQ(buffer, "untouched");

    char shared[260] = ".htm";
    // One buffer serves as both key name and output, so the name has to be used before the value
    // "htmlfile" overwrites it.
    EXPECT_EQ(ReadKeyDefaultValue(win::HKEY_CLASSES_ROOT, shared, shared), 0);
    EXPECT_STREQ(shared, "htmlfile");
}

TEST(OpenErrorText, NamesEveryCodeAfterTheHeading)
{
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {1, "Unknown Error (1) occurred."},
        {-7, "Unknown Error (-7) occurred."},
        {33, "Unknown Error (33) occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Every message, known or not, starts with the same heading and a blank line. Codes
        // outside the table, including 1, negatives and 33, are formatted with their number.
        EXPECT_STREQ(OpenErrorText(c.code), (std::string("Can't open link:\n\n") + c.text).c_str());
    }
}

}  // namespace
