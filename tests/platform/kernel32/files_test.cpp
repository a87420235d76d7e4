/*
 * Checks file removal, drive, Windows directory and version queries against a TempMachine built
 * for each test. Removal acts only on entries from HandedEntry: entries from FindEntry are refused
 * with ERROR_ACCESS_DENIED. A handed entry whose file was swapped for a link is refused with
 * ERROR_FILE_INVALID. Deferred deletions are checked by reading PendingFileRenameOperations back
 * out of system.reg with MultiStringInSystemReg. Version cases write the user and system registry
 * files before each query.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "platform/kernel32/errhandlingapi.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/sysinfoapi.h"
#include "tests/support/handed_file.h"
#include "tests/support/run_unprivileged.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace win::paths;
using win::BOOL;
using win::DWORD;
using win::UINT;

TEST(DeleteExaminedTest, DeletesOnlyWritableRegularFiles)
{
    TempMachine machine;
    fs::path plain = machine.WriteFile("plain.vbs", "x");
    fs::path readOnly = machine.WriteFile("readonly.vbs", "x");
    // Owner and group may only read, so the file is not writable and must be refused.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    fs::path target = machine.WriteFile("target.vbs", "x");
    // A relative link to target.vbs; a refused removal must leave both the link and its target.
    fs::create_symlink("target.vbs", machine.DriveC() / "link.vbs");
    fs::create_directories(machine.DriveC() / "folder");

    struct Case {
        const char* path;
        bool deleted;
        fs::path gone;
    };
    const Case cases[] = {
        {"C:\\plain.vbs", true, plain}, {"C:\\readonly.vbs", false, {}}, {"C:\\link.vbs", false, {}},
        {"C:\\folder", false, {}},      {"C:\\missing.vbs", false, {}},
    };
    for (const Case& c : cases) {
        std::optional<Entry> handed = HandedEntry(c.path);
        // A missing path yields no entry, so the check short-circuits to false without calling
        // DeleteExamined.
        EXPECT_EQ(handed && DeleteExamined(*handed) == static_cast<DWORD>(win::ERROR_SUCCESS), c.deleted) << c.path;
    }
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_TRUE(fs::exists(readOnly));
    EXPECT_TRUE(fs::is_symlink(machine.DriveC() / "link.vbs"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_directory(machine.DriveC() / "folder"));
}

TEST(DeleteExaminedTest, AFileInAReadOnlyDirectoryStays)
{
    TempMachine machine;
    fs::path file = machine.WriteFile("locked/worm.vbs", "x");
    // The file itself is fully writable, so only the directory's lack of write permission for
    // others can stop the removal.
    fs::permissions(file, fs::perms::all);
    fs::permissions(machine.DriveC() / "locked",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);

    // The lambda's result comes back as the int: 2 when the entry was not found, 1 when deletion
    // succeeded, and 0 when it was refused as expected.
    int result = RunUnprivileged([] {
        std::optional<Entry> handed = HandedEntry("C:\\locked\\worm.vbs");
        return !handed ? 2 : DeleteExamined(*handed) == static_cast<DWORD>(win::ERROR_SUCCESS);
    });
    EXPECT_EQ(result, 0) << "2: the file could not even be found";
    EXPECT_TRUE(fs::exists(file));
}

// The items of the REG_MULTI_SZ value as system.reg holds it, hex(7) or str(7).
std::string MultiStringInSystemReg(const TempMachine& machine, const std::string& valueName)
{
    std::istringstream lines(ReadWholeFile(machine.SystemRegPath()));
    std::string line, value;
    while (std::getline(lines, line)) {
        if (!line.starts_with("\"" + valueName + "\"="))
            continue;
        // Skips the two quotes and the equals sign, so for a value named X the data begins at
        // offset 4.
        value = line.substr(valueName.size() + 3);
        // A trailing backslash continues the value on the next line. The backslash is dropped and
        // the next line's leading spaces are skipped before joining.
        while (!value.empty() && value.back() == '\\' && std::getline(lines, line))
            value = value.substr(0, value.size() - 1) + line.substr(line.find_first_not_of(' '));
        break;
    }
    std::string data;
    // hex(7) data is comma-separated hex bytes of UTF-16LE text. Keeping every even byte keeps
    // only each unit's low byte, so 41,00,00,00 becomes A followed by a NUL.
    if (value.starts_with("hex(7):")) {
        std::istringstream bytes(value.substr(7));
        std::string byte;
        std::string utf16;
        while (std::getline(bytes, byte, ','))
            utf16 += static_cast<char>(std::stoi(byte, nullptr, 16));
        for (std::size_t i = 0; i + 1 < utf16.size(); i += 2)
            data += utf16[i];
    } else if (value.starts_with("str(7):\"")) {
        // Starting at 8 skips str(7): and the opening quote, and stopping one short drops the
        // closing quote. Backslash-zero gives a NUL, and a backslash before any other character
        // keeps that character.
        for (std::size_t i = 8; i + 1 < value.size(); ++i) {
            if (value[i] == '\\' && value[i + 1] == '0') {
                data += '\0';
                ++i;
            } else if (value[i] == '\\') {
                data += value[++i];
            } else
                data += value[i];
        }
    }
    // Empty when the value is absent or stored in neither form.
    return data;
}

TEST(DeferDeletionTest, RecordsAPendingDeletionUnderTheListedPath)
{
    TempMachine machine;
    // Starts from an empty system.reg, so any pending value found was written by the call under
    // test.
    machine.WriteSystemReg("");
    machine.WriteFile("Dir/Worm.vbs", "x");

    // Looked up in the wrong case, yet the record must use the names as they are on disk.
    std::optional<Entry> handed = HandedEntry("c:\\dir\\WORM.VBS");
    ASSERT_TRUE(handed);
    EXPECT_EQ(DeferDeletionOfExamined(*handed), static_cast<DWORD>(win::ERROR_SUCCESS));
    std::string data = MultiStringInSystemReg(machine, "PendingFileRenameOperations");
    // The expected prefix is 21 bytes: the 19 characters of the prefixed path, its NUL, and an
    // empty second item marking a deletion. The length is passed because the literal holds NULs.
    EXPECT_TRUE(data.starts_with(std::string("\\??\\C:\\Dir\\Worm.vbs\0\0", 21))) << data;
}

// A removal acts only on the very file examined, while its name still
// names it: an entry never examined, or one whose file was replaced, is
// refused, and what is there stays.
TEST(DeleteExaminedTest, RefusesWhatWasNotExamined)
{
    TempMachine machine;
    machine.WriteSystemReg("");
    fs::path file = machine.WriteFile("Worm.vbs", "x");
    machine.WriteFile("Other.vbs", "x");

    std::optional<Entry> found = FindEntry("C:\\Worm.vbs");
    ASSERT_TRUE(found);
    EXPECT_EQ(DeleteExamined(*found), static_cast<DWORD>(win::ERROR_ACCESS_DENIED)) << "never examined";
    EXPECT_EQ(DeferDeletionOfExamined(*found), static_cast<DWORD>(win::ERROR_ACCESS_DENIED)) << "never examined";

    std::optional<Entry> handed = HandedEntry("C:\\Other.vbs");
    ASSERT_TRUE(handed);
    // After the entry was handed out its file is replaced by a link to Worm.vbs, and both calls
    // must notice rather than act on the link or its target.
    fs::remove(machine.DriveC() / "Other.vbs");
    fs::create_symlink("Worm.vbs", machine.DriveC() / "Other.vbs");
    EXPECT_EQ(DeleteExamined(*handed), static_cast<DWORD>(win::ERROR_FILE_INVALID)) << "a link in its place";
    EXPECT_EQ(DeferDeletionOfExamined(*handed), static_cast<DWORD>(win::ERROR_FILE_INVALID)) << "a link in its place";
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::is_symlink(machine.DriveC() / "Other.vbs"));
    EXPECT_EQ(MultiStringInSystemReg(machine, "PendingFileRenameOperations"), "");
}

// The Win32-named calls tell the status as the last error; MoveFileExA does
// nothing but defer a deletion.
TEST(DeleteFileTest, TellsTheStatusAsTheLastError)
{
    TempMachine machine;
    machine.WriteSystemReg("");
    fs::path file = machine.WriteFile("Worm.vbs", "x");

    std::optional<Entry> handed = HandedEntry("C:\\Worm.vbs");
    ASSERT_TRUE(handed);
    // Only a null new name together with MOVEFILE_DELAY_UNTIL_REBOOT is accepted. A real
    // destination, or no flag, fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(win::MoveFileExA(*handed, "C:\\Elsewhere.vbs", win::MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(win::ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(win::MoveFileExA(*handed, nullptr, 0));
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(win::ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(win::MoveFileExA(*handed, nullptr, win::MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(fs::exists(file)) << "only deferred";

    std::optional<Entry> found = FindEntry("C:\\Worm.vbs");
    ASSERT_TRUE(found);
    EXPECT_FALSE(win::DeleteFileA(*found));
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(win::ERROR_ACCESS_DENIED)) << "never examined";
    // The same handed entry, already deferred, can still be deleted at once, and success sets the
    // last error to ERROR_SUCCESS.
    EXPECT_TRUE(win::DeleteFileA(*handed));
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(win::ERROR_SUCCESS));
    EXPECT_FALSE(fs::exists(file));
}

TEST(DrivesTest, MaskAndTypesComeFromTheLinksAndTheOverrides)
{
    TempMachine machine;
    // D: to H: all lead to drive C's directory, so only the overrides tell their types apart.
    for (char letter : {'d', 'e', 'f', 'g', 'h'})
        machine.LinkDrive(letter, machine.DriveC());
    machine.LinkDrive('i', machine.Root() / "nowhere");
    // C: must stay fixed with a c:: link to /dev/null beside its drive link.
    fs::create_symlink("/dev/null", machine.Root() / "dosdevices" / "c::");
    machine.WriteSystemReg(
        "[Software\\\\Wine\\\\Drives] 1700000000\n#time=1da1b2c3d4e5f60\n"
        "\"c:\"=\"hd\"\n\"d:\"=\"cdrom\"\n\"e:\"=\"network\"\n\"f:\"=\"floppy\"\n\"g:\"=\"ramdisk\"\n\"h:\"=\"HD\"\n"
        "\"j:\"=\"hd\"\n");

    // Bit 0 is A:, so 0b1'1111'1100 sets bits 2 to 8, C: to I:. I: counts though its link leads
    // nowhere, while J: has an override but no link.
    EXPECT_EQ(win::GetLogicalDrives(), 0b1'1111'1100u) << "C: to I:";

    struct Case {
        const char* root;
        UINT type;
    };
    // An override matches in any case, as h: with HD shows. A path below the root, a bare letter,
    // an empty string and null all give DRIVE_NO_ROOT_DIR.
    const Case cases[] = {
        {"C:", win::DRIVE_FIXED},
        {"C:\\", win::DRIVE_FIXED},
        {"c:\\", win::DRIVE_FIXED},
        {"D:", win::DRIVE_CDROM},
        {"E:", win::DRIVE_REMOTE},
        {"F:\\", win::DRIVE_REMOVABLE},
        {"G:", win::DRIVE_RAMDISK},
        {"H:", win::DRIVE_FIXED},
        {"I:", win::DRIVE_NO_ROOT_DIR},  // the link leads nowhere
        {"J:", win::DRIVE_NO_ROOT_DIR},  // an override without a link
        {"C:\\windows", win::DRIVE_NO_ROOT_DIR},
        {"C", win::DRIVE_NO_ROOT_DIR},
        {"", win::DRIVE_NO_ROOT_DIR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::GetDriveTypeA(c.root), c.type) << c.root;
    EXPECT_EQ(win::GetDriveTypeA(nullptr), win::DRIVE_NO_ROOT_DIR);
}

TEST(WindowsDirectoryTest, FollowsTheWin32Results)
{
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // Too small a buffer gets the size needed with the terminator, 11 for the ten characters of
    // C:\windows, and is left untouched. A big enough one gets the length without the terminator.
    EXPECT_EQ(win::GetWindowsDirectoryA(buffer, 10), 11u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(win::GetWindowsDirectoryA(buffer, 11), 10u);
    EXPECT_STREQ(buffer, "C:\\windows");
    EXPECT_EQ(win::GetWindowsDirectoryA(nullptr, 0), 11u);
}

TEST(VersionTest, PlatformAndNumbersFollowTheEmulatedVersion)
{
    struct Case {
        const char* name;
        const char* userKeys;
        const char* machineKeys;
        DWORD platform;
        DWORD major, minor;
    };
    // A Version name in the user registry picks the values, and an unknown name falls back to NT
    // 10.0 like nothing recorded. Without a name, the machine registry's NT or 95 key is read: 6.1
    // gives 6 and 1, and 4.10.2222 gives 4 and 10.
    const Case cases[] = {
        {"win98", "[Software\\\\Wine] 1700000000\n\"Version\"=\"win98\"\n", "", win::VER_PLATFORM_WIN32_WINDOWS, 4, 10},
        {"win95", "[Software\\\\Wine] 1700000000\n\"Version\"=\"win95\"\n", "", win::VER_PLATFORM_WIN32_WINDOWS, 4, 0},
        {"win2k", "[Software\\\\Wine] 1700000000\n\"Version\"=\"win2k\"\n", "", win::VER_PLATFORM_WIN32_NT, 5, 0},
        {"winxp", "[Software\\\\Wine] 1700000000\n\"Version\"=\"winxp\"\n", "", win::VER_PLATFORM_WIN32_NT, 5, 1},
        {"win31", "[Software\\\\Wine] 1700000000\n\"Version\"=\"win31\"\n", "", win::VER_PLATFORM_WIN32s, 3, 10},
        {"unknown name", "[Software\\\\Wine] 1700000000\n\"Version\"=\"win99\"\n", "", win::VER_PLATFORM_WIN32_NT, 10,
         0},
        {"no version, NT key", "",
         "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1700000000\n"
         "\"CurrentVersion\"=\"6.1\"\n\"CurrentBuildNumber\"=\"7601\"\n",
         win::VER_PLATFORM_WIN32_NT, 6, 1},
        {"no version, 95 key", "",
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1700000000\n"
         "\"VersionNumber\"=\"4.10.2222\"\n",
         win::VER_PLATFORM_WIN32_WINDOWS, 4, 10},
        {"nothing recorded", "", "", win::VER_PLATFORM_WIN32_NT, 10, 0},
    };
    for (const Case& c : cases) {
        TempMachine machine;
        machine.WriteUserReg(c.userKeys);
        machine.WriteSystemReg(c.machineKeys);
        win::OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_EQ(win::GetVersionExA(&info), TRUE) << c.name;
        EXPECT_EQ(info.dwPlatformId, c.platform) << c.name;
        EXPECT_EQ(info.dwMajorVersion, c.major) << c.name;
        EXPECT_EQ(info.dwMinorVersion, c.minor) << c.name;
    }
}

TEST(VersionTest, Win98BuildNumberCarriesTheVersionAndAWrongSizeFails)
{
    TempMachine machine;
    machine.WriteUserReg("[Software\\\\Wine] 1700000000\n#time=1da1b2c3d4e5f60\n\"Version\"=\"win98\"\n");
    win::OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_EQ(win::GetVersionExA(&info), TRUE);
    EXPECT_EQ(info.dwBuildNumber, 0x040A08AEu);

    // A size one byte short of the structure is refused, as is a null pointer.
    info.dwOSVersionInfoSize = sizeof info - 1;
    EXPECT_EQ(win::GetVersionExA(&info), FALSE);
    EXPECT_EQ(win::GetVersionExA(nullptr), FALSE);
}

}  // namespace
