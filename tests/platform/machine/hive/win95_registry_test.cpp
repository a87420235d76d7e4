// The 95 family's SYSTEM.DAT, read through libcreg from the committed
// fixture: what the repair asks about, and files it must refuse.
#include "platform/machine/hive/win95_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/machine/hive/hive_fixture.h"

namespace {

using namespace win;
using namespace win::hive;
namespace fs = std::filesystem;

const std::string SYSTEM_DAT = "SYSTEM.DAT";
constexpr const char* RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* MAIN = "Software\\Microsoft\\Internet Explorer\\Main";

struct ExistsCase {
    const char* name;
    const char* key;
    const char* value;
    LONG status;
    bool exists;
};

TEST(Win95RegistryTest, TellsWhichValuesExist)
{
    HiveFolder folder;
    // The code under test works on a copy, never on the committed fixture.
    fs::copy_file(FixturePath("win95-system.dat"), folder / SYSTEM_DAT);
    const std::vector<ExistsCase> cases = {
        {"a start-up value", RUN, "MSKernel32", ERROR_SUCCESS, true},
        {"names without regard to case", "SOFTWARE\\microsoft\\Windows\\currentversion\\RUN", "mskernel32",
         ERROR_SUCCESS, true},
        {"a missing value", RUN, "Win32DLL", ERROR_SUCCESS, false},
        {"a missing key", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", "WIN-BUGSFIX",
         ERROR_FILE_NOT_FOUND, false},
    };
    for (const ExistsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // exists starts as the opposite of the expected answer, so the check proves that the call
        // set it.
        bool exists = !c.exists;
        EXPECT_EQ(Win95ValueExists(folder.fd(), SYSTEM_DAT, c.key, c.value, exists), c.status);
        EXPECT_EQ(exists, c.exists);
    }
}

TEST(Win95RegistryTest, ReadsTheStartPageAndWritesNothing)
{
    HiveFolder folder;
    fs::copy_file(FixturePath("win95-system.dat"), folder / SYSTEM_DAT);
    struct stat before, after;
    ASSERT_EQ(::stat((folder / SYSTEM_DAT).c_str(), &before), 0);

    std::string text;
    EXPECT_EQ(Win95GetString(folder.fd(), SYSTEM_DAT, MAIN, "start page", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "http://www.example.com/");
    // Data that is not text is refused, as in the NT reader.
    EXPECT_EQ(Win95GetString(folder.fd(), SYSTEM_DAT, MAIN, "Window Placement", text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(Win95GetString(folder.fd(), SYSTEM_DAT, MAIN, "Search Page", text), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(::stat((folder / SYSTEM_DAT).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Comparing the nanoseconds of the modification time catches a write even within the same
    // second.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(ReadBytes(folder / SYSTEM_DAT) == ReadBytes(FixturePath("win95-system.dat"))) << "the bytes changed";
}

struct Refused {
    const char* name;
    std::function<void(const HiveFolder&)> prepare;
    LONG status;
};

TEST(Win95RegistryTest, RefusesWhatItCannotRead)
{
    const std::vector<Refused> cases = {
        {"an NT hive", [](const HiveFolder& f) { fs::copy_file(FixturePath("empty.hive"), f / SYSTEM_DAT); },
         ERROR_BADDB},
        {"a cut-off file",
         [](const HiveFolder& f) {
             // Only the first 40 bytes of the fixture are kept.
             WriteBytes(f / SYSTEM_DAT, ReadBytes(FixturePath("win95-system.dat")).substr(0, 40));
         },
         ERROR_BADDB},
        {"a symbolic link",
         [](const HiveFolder& f) {
             fs::copy_file(FixturePath("win95-system.dat"), f / "real");
             fs::create_symlink("real", f / SYSTEM_DAT);
         },
         ERROR_BADDB},
        {"a folder", [](const HiveFolder& f) { fs::create_directory(f / SYSTEM_DAT); }, ERROR_BADDB},
        {"no file", [](const HiveFolder&) {}, ERROR_FILE_NOT_FOUND},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        HiveFolder folder;
        c.prepare(folder);
        // exists starts true, so the check below proves that a refusal clears it.
        bool exists = true;
        EXPECT_EQ(Win95ValueExists(folder.fd(), SYSTEM_DAT, RUN, "MSKernel32", exists), c.status);
        EXPECT_FALSE(exists);
        std::string text;
        // Reading text must refuse each file with the same status as the existence check.
        EXPECT_EQ(Win95GetString(folder.fd(), SYSTEM_DAT, MAIN, "Start Page", text), c.status);
    }
}

}  // namespace
