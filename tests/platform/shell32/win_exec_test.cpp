#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "platform/shell32/winexec.h"
#include "platform/user32/winuser.h"
#include "recording_programs.h"

namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// A machine root beside the programs: C: is drive_c, D: leads nowhere.
class WinExecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = programs_.dir() / "machine";
        fs::create_directories(root_ / "drive_c" / "Program Files" / "Web");
        fs::create_directories(root_ / "dosdevices");
        fs::create_directory_symlink("../drive_c", root_ / "dosdevices" / "c:");
        fs::create_directory_symlink("../missing", root_ / "dosdevices" / "d:");
        win::machine::UseRoot(root_);
    }

    win::UINT Exec(const std::string& line) { return win::WinExec(line.c_str(), win::SW_SHOW); }

    RecordingPrograms programs_;
    fs::path root_;
};

TEST_F(WinExecTest, StartsAProgramOnPathWithItsArguments)
{
    programs_.WriteOnPath("browser");
    EXPECT_GT(Exec(R"(browser -new "a b" http://example.org/?q=1&r=2)"), 32u);
    EXPECT_EQ(programs_.Arguments("browser", true),
              (Arguments{"-new", "a b", "http://example.org/?q=1&r=2"}));
}

TEST_F(WinExecTest, StartsAProgramByItsWindowsPathWhateverTheCase)
{
    programs_.Write(root_ / "drive_c" / "Program Files" / "Web" / "Browser.sh", "windows");
    EXPECT_GT(Exec(R"("c:\PROGRAM FILES\web\browser.sh"  http://example.org/)"), 32u);
    EXPECT_EQ(programs_.Arguments("windows", true), Arguments{"http://example.org/"});
}

TEST_F(WinExecTest, StartsAProgramByItsLinuxPath)
{
    fs::create_directories(programs_.dir() / "with blank");
    programs_.Write(programs_.dir() / "with blank" / "linux", "linux");
    EXPECT_GT(Exec("\"" + (programs_.dir() / "with blank" / "linux").string() + "\" x"), 32u);
    EXPECT_EQ(programs_.Arguments("linux", true), Arguments{"x"});
}

TEST_F(WinExecTest, AnswersWhyAProgramCannotStart)
{
    fs::path c = root_ / "drive_c";
    std::ofstream(c / "plain.txt") << "text\n";
    std::ofstream(c / "garbage") << "\x7f\x01\x02 not a program\n";
    fs::permissions(c / "garbage", fs::perms::owner_all);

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
        {(programs_.dir() / "none").string(), win::ERROR_FILE_NOT_FOUND},
        {(programs_.dir() / "nowhere" / "none").string(), win::ERROR_PATH_NOT_FOUND},
        {"", win::ERROR_FILE_NOT_FOUND},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.line);
        EXPECT_EQ(Exec(testCase.line), static_cast<win::UINT>(testCase.expected));
    }
}

}  // namespace
