// The registry repair against real system.reg files, compared line for line.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/advapi32/winreg.h"
#include "scan/registry_key.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/temp_machine.h"

namespace fs = std::filesystem;

namespace {

// Reg puts this before every body; each key block below then opens with a blank line.
const char* const HEADER = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n";

// Backslashes are doubled as the file stores them; a key line is followed by its #time line and
// then its values.
const char* const RUN_KEY =
    "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da1b2c3d4e5f60\n";
const char* const IE_KEY = "\n[Software\\\\Microsoft\\\\Internet Explorer\\\\Main] 1700000000\n#time=1da1b2c3d4e5f60\n";
// The three Run values the repair must remove, while KEEP in the same key stays.
const char* const WORM_VALUES =
    "\"MSKernel32\"=\"C:\\\\WINDOWS\\\\SYSTEM\\\\MSKernel32.vbs\"\n"
    "\"Win32DLL\"=\"C:\\\\WINDOWS\\\\Win32DLL.vbs\"\n"
    "\"WIN-BUGSFIX\"=\"C:\\\\Downloads\\\\WIN-BUGSFIX.exe\"\n";
const char* const KEEP = "\"KeepMe\"=\"C:\\\\windows\\\\keep.exe\"\n";
// A Start Page value the repair must replace with BLANK_PAGE.
const char* const WORM_PAGE =
    "\"Start "
    "Page\"=\"http://www.skyinet.net/~young1s/HJKhjnwerhjkxcvytwertnMTFwetrdsfmhPnjw6587345gvsdf7679njbvYT/"
    "WIN-BUGSFIX.exe\"\n";
const char* const BLANK_PAGE = "\"Start Page\"=\"about:blank\"\n";
// The same value names under RunOnce, which must stay: only the Run key and the Internet Explorer
// Main key are edited.
const char* const OTHER_RUN_ONCE =
    "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce] 1700000000\n#time=1da1b2c3d4e5f60\n"
    "\"MSKernel32\"=\"elsewhere\"\n\"Start Page\"=\"elsewhere\"\n";

struct Case {
    const char* name;
    std::string before;
    std::string after;
};

// Table rows print as their names in test listings.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string Reg(const std::string& body)
{
    return HEADER + body;
}

class RepairRegistryTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { PrepareHeadlessProgram(); }
};

TEST_P(RepairRegistryTest, ChangesOnlyTheWormsEntries)
{
    const Case& c = GetParam();
    TempMachine machine{"winxp"};
    WriteWholeFile(machine.SystemRegPath(), c.before);

    CScannerDlg dlg;
    // Called directly, without a scan, against the system.reg written above.
    dlg.m_scan.RepairRegistry();
    EXPECT_EQ(machine.SystemReg(), c.after);

    dlg.m_scan.RepairRegistry();
    EXPECT_EQ(machine.SystemReg(), c.after) << "a second run changes nothing further";
}

std::string FixtureRepaired()
{
    std::string text = ReadWholeFile(FixturePath("wine-system.reg"));
    // Each line is removed once where it occurs and skipped where it does not.
    for (const char* line : {"\"MSKernel32\"=\"C:\\\\WINDOWS\\\\SYSTEM\\\\MSKernel32.vbs\"\n",
                             "\"WIN-BUGSFIX\"=\"C:\\\\Downloads\\\\WIN-BUGSFIX.exe\"\n",
                             "\"Win32DLL\"=\"C:\\\\WINDOWS\\\\Win32DLL.vbs\"\n"}) {
        size_t at = text.find(line);
        if (at != std::string::npos)
            text.erase(at, std::string(line).size());
    }
    const std::string page = "\"Start Page\"=\"http://www.example.com/\"";
    // The fixture must hold this exact Start Page value; if it does not, find gives npos and
    // replace throws std::out_of_range.
    text.replace(text.find(page), page.size(), "\"Start Page\"=\"about:blank\"");
    return text;
}

// The cases show the page set to about:blank even on a clean machine or where it was missing,
// while a missing Internet Explorer key is not created.
INSTANTIATE_TEST_SUITE_P(
    Machines, RepairRegistryTest,
    ::testing::Values(
        Case{"infected_machine", Reg(std::string(IE_KEY) + WORM_PAGE + RUN_KEY + KEEP + WORM_VALUES),
             Reg(std::string(IE_KEY) + BLANK_PAGE + RUN_KEY + KEEP)},
        Case{"clean_machine_gets_blank_start_page",
             Reg(std::string(IE_KEY) + "\"Start Page\"=\"http://a.example/\"\n" + RUN_KEY + KEEP),
             Reg(std::string(IE_KEY) + BLANK_PAGE + RUN_KEY + KEEP)},
        Case{"start_page_added_when_missing", Reg(std::string(IE_KEY) + RUN_KEY),
             Reg(std::string(IE_KEY) + BLANK_PAGE + RUN_KEY)},
        Case{"no_internet_explorer_key_is_created", Reg(std::string(RUN_KEY) + WORM_VALUES), Reg(std::string(RUN_KEY))},
        Case{"same_names_elsewhere_stay", Reg(std::string(IE_KEY) + WORM_PAGE + RUN_KEY + WORM_VALUES + OTHER_RUN_ONCE),
             Reg(std::string(IE_KEY) + BLANK_PAGE + RUN_KEY + OTHER_RUN_ONCE)},
        Case{"wine_prefix_with_link_keys_and_every_value_form", ReadWholeFile(FixturePath("wine-system.reg")),
             FixtureRepaired()}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A key that cannot be opened leaves no handle, so the steps meant for it
// fail without touching the root key.
TEST(RegistryKeyTest, FailedOpenLeavesNoKey)
{
    TempMachine machine{"winxp"};
    std::string before = machine.SystemReg();
    CRegistryKey key(win::HKEY_LOCAL_MACHINE);
    // Open fails on a key the registry lacks, yet the subkey name is still recorded.
    EXPECT_FALSE(key.Open(win::HKEY_LOCAL_MACHINE, "Software\\Missing\\Key"));
    EXPECT_EQ(key.m_strSubKey, "Software\\Missing\\Key");
    EXPECT_NE(key.m_lResult, win::ERROR_SUCCESS);
    EXPECT_EQ(key.m_hKey, nullptr);
    EXPECT_FALSE(key.DeleteValue("c:"));
    // The write fails, but type and size are still set: "about:blank" is 11 characters plus its
    // terminator, 12 bytes.
    EXPECT_FALSE(key.SetStringValue("Start Page", "about:blank"));
    EXPECT_EQ(key.m_dwType, win::REG_SZ);
    EXPECT_EQ(key.m_dwDataSize, 12u);
    // None of the failed steps changed system.reg.
    EXPECT_EQ(machine.SystemReg(), before);
}

}  // namespace
