/*
 * Tests WinExec with a recording program folder and a temporary machine whose C: is drive_c and
 * whose D: is a dangling link: programs are found on PATH, by a Windows path in any letter case or
 * by a Linux path, and each way a start can fail maps to a Windows error code.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/shell32/winexec.h"
#include "platform/user32/winuser.h"
#include "tests/support/recording_programs.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// A machine beside the programs: C: is drive_c, D: leads nowhere.
class WinExecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_machine.DriveC() / "Program Files" / "Web");
        // ../missing does not exist, so every D: path must fail with path not found.
        m_machine.LinkDrive('d', "../missing");
    }

    win::UINT Exec(const std::string& line) { return win::WinExec(line.c_str(), win::SW_SHOW); }

    RecordingPrograms m_programs;
    TempMachine m_machine;
};

TEST_F(WinExecTest, StartsAProgramOnPathWithItsArguments)
{
    m_programs.WriteOnPath("browser");
    EXPECT_GT(Exec(R"(browser -new "a b" http://example.org/?q=1&r=2)"), 32u);
    // The quoted a b stays one argument, and the & and ? in the address reach the program as plain
    // text.
    EXPECT_EQ(m_programs.Arguments("browser", true), (Arguments{"-new", "a b", "http://example.org/?q=1&r=2"}));
}

TEST_F(WinExecTest, StartsAProgramByItsWindowsPathWhateverTheCase)
{
    m_programs.Write(m_machine.DriveC() / "Program Files" / "Web" / "Browser.sh", "windows");
    // Every part of the path differs in case from the file on disk, and the two blanks before the
    // argument still give a single argument.
    EXPECT_GT(Exec(R"("c:\PROGRAM FILES\web\browser.sh"  http://example.org/)"), 32u);
    EXPECT_EQ(m_programs.Arguments("windows", true), Arguments{"http://example.org/"});
}

TEST_F(WinExecTest, StartsAProgramByItsLinuxPath)
{
    fs::create_directories(m_programs.dir() / "with blank");
    m_programs.Write(m_programs.dir() / "with blank" / "linux", "linux");
    // The Linux path is quoted because of its blank.
    EXPECT_GT(Exec("\"" + (m_programs.dir() / "with blank" / "linux").string() + "\" x"), 32u);
    EXPECT_EQ(m_programs.Arguments("linux", true), Arguments{"x"});
}

TEST_F(WinExecTest, AnswersWhyAProgramCannotStart)
{
    fs::path c = m_machine.DriveC();
    std::ofstream(c / "plain.txt") << "text\n";
    std::ofstream(c / "garbage") << "\x7f\x01\x02 not a program\n";
    fs::permissions(c / "garbage", fs::perms::owner_all);

    // Missing files give file not found, while missing or non-folder parents and unmapped or
    // dangling drives give path not found; a text file, a folder and garbage all give
    // ERROR_BAD_FORMAT, and an empty line gives file not found.
    struct Case {
        std::string line;
        win::UINT expected;
    } cases[] = {
        {R"(C:\Program Files\Web\none.exe x)", win::ERROR_FILE_NOT_FOUND},
        {R"("C:\Program Files\Nowhere\web.exe" x)", win::ERROR_PATH_NOT_FOUND},
        {R"("C:\plain.txt\web.exe" x)", win::ERROR_PATH_NOT_FOUND},
        {R"(D:\web.exe)", win::ERROR_PATH_NOT_FOUND},
        {R"(Q:\web.exe)", win::ERROR_PATH_NOT_FOUND},
        {R"(C:\plain.txt)", win::ERROR_BAD_FORMAT},
        {R"("C:\Program Files")", win::ERROR_BAD_FORMAT},
        {R"(C:\garbage)", win::ERROR_BAD_FORMAT},
        {"no-such-program-anywhere x", win::ERROR_FILE_NOT_FOUND},
        {(m_programs.dir() / "none").string(), win::ERROR_FILE_NOT_FOUND},
        {(m_programs.dir() / "nowhere" / "none").string(), win::ERROR_PATH_NOT_FOUND},
        {"", win::ERROR_FILE_NOT_FOUND},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.line);
        EXPECT_EQ(Exec(testCase.line), static_cast<win::UINT>(testCase.expected));
    }
}

}  // namespace
