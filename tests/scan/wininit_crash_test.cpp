// The deferred deletion's entry in wininit.ini when the program dies, or a
// write runs out of room, at each step of appending it: the file keeps its
// old bytes or gains the whole entry, and a later run appends as ever.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/crt/append_steps.h"
#include "platform/kernel32/fileapi.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/handed_file.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace {

using win::crt::detail::AppendStep;

const char* const STUCK = "C:\\locked\\worm.vbs";

// The status with which a child that ran `body` ended.
int RunInChild(const std::function<void()>& body)
{
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

class WininitCrashTest : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() { PrepareHeadlessProgram(); }

    void SetUp() override
    {
        m_machine.WriteFile("locked/worm.vbs", InfectedBytes());
        if (!GetParam().empty())
            m_machine.WriteFile("windows/wininit.ini", GetParam());
        char shortPath[1024];
        DWORD length = win::GetShortPathNameA(STUCK, shortPath, sizeof shortPath);
        m_entry = "[rename]\r\nNUL=" + std::string(shortPath, length) + "\r\n";
        m_stuck = HandedEntry(STUCK);
        ASSERT_TRUE(m_stuck);
    }

    std::string Wininit() const { return ReadWholeFile(m_machine.DriveC() / "windows" / "wininit.ini"); }

    int Append() { return m_dlg.m_scan.WriteWininitEntry("[rename]", *m_stuck, ""); }

    // A later run finds the file as the interrupted one left it and adds its entry.
    void ExpectLaterRunAppends(const std::string& left)
    {
        EXPECT_EQ(Append(), 1);
        EXPECT_EQ(Wininit(), left + m_entry);
    }

    TempMachine m_machine{"win98"};
    CScannerDlg m_dlg;
    std::string m_entry;
    std::optional<win::paths::Entry> m_stuck;
};

TEST_P(WininitCrashTest, KilledAtEachStepLeavesOldBytesOrTheWholeEntry)
{
    const std::string& before = GetParam();
    struct Stop {
        const char* name;
        std::function<void()> run;
    };
    auto killedAt = [this](AppendStep at) {
        return [this, at] {
            win::crt::detail::SetAppendHook([at](AppendStep step) {
                if (step == at)
                    raise(SIGKILL);
            });
            Append();
        };
    };
    const Stop stops[] = {
        {"opened", killedAt(AppendStep::Opened)},
        {"written", killedAt(AppendStep::Written)},
        {"closed",
         [this] {
             Append();
             raise(SIGKILL);
         }},
    };
    std::string left = before;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        int status = RunInChild([&] { stop.run(); });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        std::string now = Wininit();
        EXPECT_TRUE(now == left || now == left + m_entry) << now;
        ExpectLaterRunAppends(now);
        left = Wininit();
    }
}

TEST_P(WininitCrashTest, AWriteOutOfRoomLeavesTheOldBytes)
{
    const std::string& before = GetParam();
    int status = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = before.size() + 14;  // room for "[rename]\r\nNUL="
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(Append());
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "nothing was written";
    EXPECT_EQ(Wininit(), before);
    ExpectLaterRunAppends(before);
}

// What wininit.ini held before: nothing, lines, a last line without its break.
std::string CaseName(const ::testing::TestParamInfo<std::string>& info)
{
    static const char* const NAMES[] = {"missing_file", "ending_with_a_line_break", "without_final_line_break"};
    return NAMES[info.index];
}

INSTANTIATE_TEST_SUITE_P(Wininit, WininitCrashTest,
                         ::testing::Values("", "[boot]\r\nshell=Explorer.exe\r\n", "[boot]\r\nshell=x"), CaseName);

}  // namespace
