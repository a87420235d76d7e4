// `orvane scan --windows DIR` on the system volume of a Windows installation
// that is not running: the NT family's SOFTWARE hive is repaired exactly as
// a live registry is, a second reader (reglookup) seeing no other change; a
// dirty hive, the 95 family's SYSTEM.DAT and a folder without Windows are
// refused and left byte for byte as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "tests/platform/machine/hive/hive_fixture.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::multiset<std::string>;

// The 8 bytes of the "VBS.LoveLetter.A" signature.
const std::string INFECTED("\x77\x05\x7f\x1d\x3b\x1a\x3d\x15", 8);
// RUN and MAIN are key paths below the hive's root, with backslashes as BuildHive takes them. The
// reglookup dump writes the same keys with slashes and a leading slash, as the expected lines
// below show.
const char* const RUN = "Microsoft\\Windows\\CurrentVersion\\Run";
const char* const MAIN = "Microsoft\\Internet Explorer\\Main";

// The two Run values point at the worm's scripts, and Start Page points at a web page. SystemTray
// under Run and the MSKernel32 value under RunOnce, whose data is "keep", sit beside them, and the
// test expects both to survive.
std::vector<HiveTestKey> InfectedSoftware()
{
    return {
        {RUN,
         {{"MSKernel32", hive_t_REG_SZ, Utf16(u"C:\\WINDOWS\\SYSTEM32\\MSKernel32.vbs")},
          {"win32dll", hive_t_REG_SZ, Utf16(u"C:\\WINDOWS\\Win32DLL.vbs")},
          {"SystemTray", hive_t_REG_SZ, Utf16(u"SysTray.Exe")}}},
        {"Microsoft\\Windows\\CurrentVersion\\RunOnce", {{"MSKernel32", hive_t_REG_SZ, Utf16(u"keep")}}},
        {MAIN, {{"Start Page", hive_t_REG_SZ, Utf16(u"http://www.example.com/")}}},
    };
}

// A system volume with a worm's file on it.
fs::path MakeVolume(const TempFolder& home)
{
    fs::path volume = home.Path() / "volume";
    fs::create_directories(volume / "Users" / "love");
    // Both tests build the same volume with one infected script under Users. The successful scan
    // must delete it.
    WriteBytes(volume / "Users" / "love" / "LOVE-LETTER-FOR-YOU.TXT.vbs", INFECTED);
    return volume;
}

TEST(OfflineWindows, TheNtHiveIsRepairedAndNothingElseChanges)
{
    TempFolder home;
    fs::path volume = MakeVolume(home);
    // The NT hive here sits under WINNT/system32/CONFIG, spelled unlike the
    // Windows/System32/config of the dirty-hive case, so the program must find the hive in both
    // layouts.
    fs::path config = volume / "WINNT" / "system32" / "CONFIG";
    fs::create_directories(config);
    BuildHive(config / "software", InfectedSoftware());
    // The dump is held in a multiset, so the order of lines does not matter, but a line present
    // twice counts twice.
    Lines before = ReglookupDump(config / "software");

    ProgramResult result = RunProgram({"scan", "--windows", volume.string()}, home.Path());

    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("Registry: repaired\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Deleted at once: 1\n"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(volume / "Users" / "love" / "LOVE-LETTER-FOR-YOU.TXT.vbs"));
    // Each erase must remove exactly one line. If the dump never held a worm value, the final
    // comparison would still pass, so this count is what catches a change in reglookup's output.
    Lines expected = before;
    for (const char* gone :
         {"/Microsoft/Windows/CurrentVersion/Run/MSKernel32,SZ,C:\\WINDOWS\\SYSTEM32\\MSKernel32.vbs",
          "/Microsoft/Windows/CurrentVersion/Run/win32dll,SZ,C:\\WINDOWS\\Win32DLL.vbs",
          "/Microsoft/Internet Explorer/Main/Start Page,SZ,http://www.example.com/"})
        EXPECT_EQ(expected.erase(gone), 1u) << gone;
    // The start page is reset, not deleted: its old line goes and an about:blank line comes. Every
    // other line, SystemTray and RunOnce included, must match the dump taken before.
    expected.insert("/Microsoft/Internet Explorer/Main/Start Page,SZ,about:blank");
    EXPECT_EQ(ReglookupDump(config / "software"), expected);
    // The hive is repaired on disk at once, so no wininit.ini is written to finish the work at the
    // volume's next start.
    EXPECT_FALSE(fs::exists(volume / "WINNT" / "wininit.ini")) << "nothing is left for the next start";
}

// In each case, lay builds the installation under the volume and returns the registry file to
// compare byte for byte, or an empty path when there is none. status is the expected exit status,
// and said is a text expected in the output.
struct RefusedCase {
    const char* name;
    std::function<fs::path(const fs::path& volume)> lay;  // the registry file laid down, or none
    int status;
    std::string said;
};

// gtest prints a case by its name instead of by the struct's raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfflineWindowsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(OfflineWindowsRefused, LeavesTheRegistryFileAsItWas)
{
    const RefusedCase& c = GetParam();
    TempFolder home;
    fs::path volume = MakeVolume(home);
    fs::path file = c.lay(volume);
    // An empty path, as in the NoWindows case, means there is nothing to compare, and before stays
    // unused.
    std::string before = file.empty() ? std::string() : ReadBytes(file);

    ProgramResult result = RunProgram({"scan", "--windows", volume.string()}, home.Path());

    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    // Standard output and error are searched together, so a case need not say which stream carries
    // its message.
    EXPECT_NE((result.out + result.err).find(c.said), std::string::npos) << result.out << result.err;
    if (!file.empty()) {
        EXPECT_TRUE(ReadBytes(file) == before) << "the registry file changed";
    }
}

// The last argument names each instantiation after its case. Those names must be unique and
// alphanumeric, which DirtyHive, Windows95 and NoWindows are.
INSTANTIATE_TEST_SUITE_P(
    Installations, OfflineWindowsRefused,
    testing::Values(
        RefusedCase{"DirtyHive",
                    [](const fs::path& volume) {
                        fs::path hive = volume / "Windows" / "System32" / "config" / "SOFTWARE";
                        fs::create_directories(hive.parent_path());
                        BuildHive(hive, InfectedSoftware());
                        // The hive is built with the infected values, then rewritten with
                        // MarkedDirty's bytes. The program must refuse to write a hive whose log
                        // files still hold changes.
                        WriteBytes(hive, MarkedDirty(ReadBytes(hive)));
                        return hive;
                    },
                    2, "The registry could not be repaired: its hive still has changes waiting in its log files"},
        RefusedCase{"Windows95",
                    [](const fs::path& volume) {
                        fs::path dat = volume / "WINDOWS" / "SYSTEM.DAT";
                        fs::create_directories(dat.parent_path());
                        // The expected message lists MSKernel32 and Start Page as still there, so
                        // the program reads this file but never writes it.
                        fs::copy_file(FixturePath("win95-system.dat"), dat);
                        return dat;
                    },
                    2, "never written here; still there: MSKernel32, Start Page"},
        RefusedCase{"NoWindows", [](const fs::path&) { return fs::path(); }, 2, "holds no Windows installation"}),
    [](const testing::TestParamInfo<RefusedCase>& run) { return std::string(run.param.name); });

}  // namespace
