/*
 * Exercises the mapping between Windows paths and files under a TempMachine's drive links in both
 * directions. It covers parsing and dots, lookup that prefers the exact name and then matches
 * without regard to case, escaped names, short names from GetShortPathNameA, and paths far past
 * MAX_PATH. LinuxNameAt and ShortPathOf turn a failed lookup into a marker string, so a miss shows
 * in the compared value instead of dereferencing an empty result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/paths.h"
#include "tests/support/handed_file.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace win::paths;
using win::DWORD;

std::string LinuxNameAt(std::string_view windowsPath)
{
    std::optional<Entry> entry = FindEntry(windowsPath);
    return entry ? entry->linuxName : "<missing>";
}

std::string ShortPathOf(const std::string& longPath)
{
    char buffer[1024];
    DWORD length = win::GetShortPathNameA(longPath.c_str(), buffer, sizeof buffer);
    // Uses the returned length rather than a terminator; 0 means failure.
    return length ? std::string(buffer, length) : "<failed>";
}

TEST(PathsTest, ParsesDrivePathsAndAppliesDots)
{
    struct Case {
        const char* path;
        char drive;
        std::vector<std::string> names;
    };
    // Slashes of either kind separate names, empty names and dots vanish, and .. drops one name:
    // dir, sub, ., .., file gives dir and file. At the root .. stays put, so C:\..\..\x is just x,
    // and the drive letter comes back upper-cased.
    const Case cases[] = {
        {"C:", 'C', {}},
        {"c:\\", 'C', {}},
        {"C:\\dir\\file.txt", 'C', {"dir", "file.txt"}},
        {"d:/dir//sub\\.\\..\\file", 'D', {"dir", "file"}},
        {"C:\\..\\..\\x", 'C', {"x"}},
    };
    for (const Case& c : cases) {
        std::optional<WindowsPath> path = ParseWindowsPath(c.path);
        ASSERT_TRUE(path) << c.path;
        EXPECT_EQ(path->drive, c.drive) << c.path;
        EXPECT_EQ(path->names, c.names) << c.path;
    }
    // Refused: empty, a bare letter, relative, drive-relative, UNC, and a digit as the drive.
    for (const char* bad : {"", "C", "relative\\path", "C:relative", "\\\\server\\share", "1:\\x"})
        EXPECT_FALSE(ParseWindowsPath(bad)) << bad;
}

TEST(PathsTest, MapsBothWaysThroughTheDriveLinks)
{
    TempMachine machine;
    machine.LinkDrive('z', machine.Root());
    fs::path file = machine.WriteFile("Dir/Sub/File.txt", "x");

    std::optional<fs::path> linuxPath = LinuxPathOf("C:\\Dir\\Sub\\File.txt");
    ASSERT_TRUE(linuxPath);
    EXPECT_TRUE(fs::equivalent(*linuxPath, file));
    // The nearest drive names the file, not z: above it.
    EXPECT_EQ(WindowsPathOf(file), "C:\\Dir\\Sub\\File.txt");
    EXPECT_EQ(WindowsPathOf(machine.DriveC()), "C:\\");
    // Files outside C:'s directory are reached only through Z:, which links to the machine root.
    EXPECT_EQ(WindowsPathOf(machine.Root() / "user.reg"), "Z:\\user.reg");
    EXPECT_EQ(WindowsPathOf(fs::path(machine.DriveC()) / "Dir" / "a:b"),
              "C:\\Dir\\a\xef\x80\xba"
              "b");
    EXPECT_EQ(LinuxPathOf("Q:\\nothing"), std::nullopt);
}

TEST(PathsTest, NamesMatchExactlyFirstThenWithoutRegardToCase)
{
    TempMachine machine;
    machine.WriteFile("Dir/A.vbs", "upper");
    machine.WriteFile("Dir/a.vbs", "lower");
    machine.WriteFile("Dir/Only.txt");

    struct Case {
        const char* path;
        const char* linuxName;
        const char* listedPath;
    };
    // With both A.vbs and a.vbs present, an exact name wins. A case-blind match takes the first in
    // listing order, A.vbs, and the listed path shows the on-disk case.
    const Case cases[] = {
        {"C:\\Dir\\A.vbs", "A.vbs", "C:\\Dir\\A.vbs"},
        {"C:\\Dir\\a.vbs", "a.vbs", "C:\\Dir\\a.vbs"},
        {"c:\\dir\\A.VBS", "A.vbs", "C:\\Dir\\A.vbs"},  // twins: the first in listing order
        {"C:\\DIR\\only.TXT", "Only.txt", "C:\\Dir\\Only.txt"},
    };
    for (const Case& c : cases) {
        std::optional<Entry> entry = FindEntry(c.path);
        ASSERT_TRUE(entry) << c.path;
        EXPECT_EQ(entry->linuxName, c.linuxName) << c.path;
        EXPECT_EQ(entry->windowsPath, c.listedPath) << c.path;
    }
    // A missing name, a path through a file and the bare drive root give no entry.
    EXPECT_FALSE(FindEntry("C:\\Dir\\missing.txt"));
    EXPECT_FALSE(FindEntry("C:\\Dir\\Only.txt\\below"));
    EXPECT_FALSE(FindEntry("C:\\"));
}

TEST(PathsTest, EscapedNamesReachTheirOwnFiles)
{
    TempMachine machine;
    // Both the raw a:b and a file literally named with the escape character exist, so each escaped
    // name must reach its own file.
    const std::vector<std::string> names = {"a:b",
                                            "a\xef\x80\xba"
                                            "b",
                                            "back\\slash", "ctl\x01", "\xff\xfe"};
    for (const std::string& name : names)
        machine.WriteFile(name);
    for (const std::string& name : names) {
        std::string windowsPath = "C:\\" + WindowsNameFromLinux(name);
        EXPECT_EQ(LinuxNameAt(windowsPath), name);
    }
    EXPECT_EQ(LinuxNameAt("C:\\a:b"), "<missing>");  // a raw colon shows no name
}

TEST(PathsTest, ShortNamesAreUniqueStableAndAcceptedAgain)
{
    TempMachine machine;
    machine.WriteFile("Program Files/Long File Name 1.txt", "1");
    machine.WriteFile("Program Files/Long File Name 2.txt", "2");
    machine.WriteFile("Program Files/LONGFI~1.TXT", "taken");
    machine.WriteFile("Program Files/readme.txt");
    machine.WriteFile("Program Files/Twin.vbs");
    machine.WriteFile("Program Files/twin.vbs");
    machine.WriteFile("Program Files/.profile");

    struct Case {
        const char* longPath;
        const char* shortPath;
        const char* linuxName;
    };
    // LONGFI~1.TXT is taken by a real file, so the long names get ~2 and ~3, and readme.txt is
    // already valid and kept as is. Of the twins, Twin.vbs comes first in listing order and keeps
    // its name while twin.vbs gets TWIN~1.VBS. .profile loses its dot and has no extension.
    const Case cases[] = {
        {"C:\\Program Files\\Long File Name 1.txt", "C:\\PROGRA~1\\LONGFI~2.TXT", "Long File Name 1.txt"},
        {"C:\\Program Files\\Long File Name 2.txt", "C:\\PROGRA~1\\LONGFI~3.TXT", "Long File Name 2.txt"},
        {"C:\\Program Files\\LONGFI~1.TXT", "C:\\PROGRA~1\\LONGFI~1.TXT", "LONGFI~1.TXT"},
        {"C:\\Program Files\\readme.txt", "C:\\PROGRA~1\\readme.txt", "readme.txt"},
        {"C:\\Program Files\\Twin.vbs", "C:\\PROGRA~1\\Twin.vbs", "Twin.vbs"},
        {"C:\\Program Files\\twin.vbs", "C:\\PROGRA~1\\TWIN~1.VBS", "twin.vbs"},
        {"C:\\Program Files\\.profile", "C:\\PROGRA~1\\PROFIL~1", ".profile"},
        {"C:\\Program Files", "C:\\PROGRA~1", "Program Files"},
        {"C:\\", "C:\\", nullptr},
    };
    // Asked twice, each name must come back the same, then lead back to the same file, and stay
    // unchanged when shortened again.
    for (const Case& c : cases) {
        EXPECT_EQ(ShortPathOf(c.longPath), c.shortPath) << c.longPath;
        EXPECT_EQ(ShortPathOf(c.longPath), c.shortPath) << "second call, " << c.longPath;
        if (c.linuxName) {
            EXPECT_EQ(LinuxNameAt(c.shortPath), c.linuxName) << c.shortPath;
            EXPECT_EQ(ShortPathOf(c.shortPath), c.shortPath) << "short of short, " << c.shortPath;
        }
    }

    // A name that sorts first but comes later takes a new number.
    machine.WriteFile("Program Files/Long File Name 0.txt");
    // Numbers already given stay put, so the new name gets the next free one, ~4, though it sorts
    // first.
    EXPECT_EQ(ShortPathOf("C:\\Program Files\\Long File Name 0.txt"), "C:\\PROGRA~1\\LONGFI~4.TXT");
    EXPECT_EQ(ShortPathOf("C:\\Program Files\\Long File Name 1.txt"), "C:\\PROGRA~1\\LONGFI~2.TXT");
}

TEST(PathsTest, GetShortPathNameFollowsTheWin32Results)
{
    TempMachine machine;
    machine.WriteFile("abc.txt");
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);

    // The Win32 convention applies: 11 with the terminator when the buffer is too small, with
    // nothing written, and 10 without it on success.
    EXPECT_EQ(win::GetShortPathNameA("C:\\abc.txt", buffer, 10), 11u) << "needs 11 with the terminator";
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(win::GetShortPathNameA("C:\\abc.txt", nullptr, 0), 11u);
    EXPECT_EQ(win::GetShortPathNameA("C:\\abc.txt", buffer, 11), 10u);
    EXPECT_STREQ(buffer, "C:\\abc.txt");
    EXPECT_EQ(win::GetShortPathNameA("C:\\missing.txt", buffer, sizeof buffer), 0u);

    // Input and output may share a buffer, and the result takes the on-disk case and an upper-case
    // drive.
    std::strcpy(buffer, "c:\\ABC.TXT");
    EXPECT_EQ(win::GetShortPathNameA(buffer, buffer, sizeof buffer), 10u) << "same buffer in and out";
    EXPECT_STREQ(buffer, "C:\\abc.txt");
}

// Makes count nested directories named name below the directory, walking by
// descriptors since the whole path may exceed PATH_MAX.
int MakeNestedDirectories(const fs::path& under, const std::string& name, int count)
{
    // O_PATH descriptors serve only as anchors for the *at calls, and each level closes its
    // parent.
    int fd = ::open(under.c_str(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < count; ++i) {
        ::mkdirat(fd, name.c_str(), 0755);
        int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    // The caller owns the deepest descriptor, which is -1 if any open failed.
    return fd;
}

TEST(PathsTest, PathsOfAnyLengthAreNeitherTruncatedNorRefused)
{
    TempMachine machine;
    // Two levels of 151-character names give a 320-character path. Thirty levels of 202-character
    // names give 6106, past PATH_MAX, so only a descriptor walk can build it.
    for (auto [levels, nameLength] : {std::pair{2, 150}, std::pair{30, 200}}) {
        std::string name(nameLength, 'n');
        name += std::to_string(levels);
        int deepest = MakeNestedDirectories(machine.DriveC(), name, levels);
        ASSERT_GE(deepest, 0);
        ::close(::openat(deepest, "Deep File.txt", O_CREAT | O_WRONLY, 0644));
        ::close(deepest);

        std::string windowsPath = "C:";
        for (int i = 0; i < levels; ++i)
            windowsPath += "\\" + name;
        windowsPath += "\\Deep File.txt";
        SCOPED_TRACE(windowsPath.size());
        // Over 259 characters is beyond MAX_PATH with its terminator.
        ASSERT_GT(windowsPath.size(), 259u);

        EXPECT_EQ(LinuxNameAt(windowsPath), "Deep File.txt");
        std::string upper = windowsPath;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(LinuxNameAt(upper), "Deep File.txt");
        // Lookups must work in upper case and through the returned short path, and the handed
        // entry must still be deletable.
        std::vector<char> buffer(windowsPath.size() + 1);
        DWORD length = win::GetShortPathNameA(windowsPath.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        ASSERT_GT(length, 0u);
        EXPECT_EQ(LinuxNameAt(std::string(buffer.data(), length)), "Deep File.txt");
        std::optional<Entry> handed = HandedEntry(windowsPath);
        ASSERT_TRUE(handed);
        EXPECT_EQ(DeleteExamined(*handed), static_cast<DWORD>(win::ERROR_SUCCESS));
        EXPECT_EQ(LinuxNameAt(windowsPath), "<missing>");
    }
}

}  // namespace
