/*
 * Tests the name helpers on literal strings without touching a disk. These cover escaping Linux
 * names into Windows names and back, listing order and case-blind comparison, 8.3 short-name
 * validity, and parsing and classifying mount information.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/kernel32/mounts.h"
#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/name_order.h"
#include "platform/kernel32/short_names.h"

namespace {

using namespace win::paths;

TEST(NameEscapeTest, EveryLinuxNameRoundTripsAndShowsNoForbiddenCharacter)
{
    const std::vector<std::string> names = {
        "plain.txt",
        "back\\slash",
        "a:b",
        "q?*<>|\"",
        std::string("tab\there\x01\x1f"),
        "\xff\xfe not utf-8",
        "caf\xc3\xa9",
        "\xef\x80\xba",           // a private-use character of its own, U+F03A
        "x\xef\x80",              // a cut-off private-use character
        "\xef\xef\x80\xba:",      // a stray lead byte before an escape-looking sequence
        "c1\xc2\x85\xc2\x9b[2J",  // C1 controls: NEL and CSI
        "\xc2\xa0nbsp",           // U+00A0 is no control and stays
    };
    std::set<std::string> shown;
    // Each escaped name must hold no character Windows forbids, no tab, control byte or C1
    // control. It must turn back into the exact original and differ from every other escaped name.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string windowsName = WindowsNameFromLinux(name);
        EXPECT_EQ(windowsName.find_first_of("\\/:*?\"<>|\t\x01\x1f"), std::string::npos);
        EXPECT_EQ(windowsName.find("\xc2\x85"), std::string::npos);
        EXPECT_EQ(windowsName.find("\xc2\x9b"), std::string::npos);
        EXPECT_EQ(LinuxNameFromWindows(windowsName), name);
        EXPECT_TRUE(shown.insert(windowsName).second) << "two names shown alike";
    }
    // A colon becomes a three-byte private-use character, so a name already holding that character
    // must escape differently or the two would collide.
    EXPECT_EQ(WindowsNameFromLinux("a:b"),
              "a\xef\x80\xba"
              "b");
    EXPECT_NE(WindowsNameFromLinux("\xef\x80\xba"), WindowsNameFromLinux(":"));
    EXPECT_EQ(WindowsNameFromLinux("\xc2\xa0"), "\xc2\xa0");
}

TEST(NameEscapeTest, WindowsNamesThatNameNoSingleEntryAreRefused)
{
    // Empty, dot and dot-dot names, and names whose escapes unfold into a slash, name no single
    // entry.
    for (std::string_view name : {"", ".", "..",
                                  "a\xef\x80\xaf"
                                  "b" /* escaped '/' */,
                                  "\xef\x80\xae\xef\x80\xae"})
        EXPECT_EQ(LinuxNameFromWindows(name), std::nullopt) << name;
}

TEST(NameOrderTest, SortsByUpperCaseThenByBytes)
{
    std::vector<std::string> names = {"b.txt", "a.txt", "_x", "A.txt", ".hidden", "Z"};
    // Upper-casing ties A.txt with a.txt, and the bytes then put the capital first. Z precedes _x
    // because _ sorts after Z once case is folded, and a dot sorts before letters.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return ListingOrderLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A.txt", "a.txt", "b.txt", "Z", "_x"}));
    EXPECT_TRUE(NamesEqualIgnoringCase("ReadMe.TXT", "readme.txt"));
    EXPECT_FALSE(NamesEqualIgnoringCase("readme.txt", "readme.tx"));
}

TEST(ShortNameTest, ValidShortNames)
{
    // Up to eight characters, an optional dot and up to three more. A leading or trailing dot, a
    // second dot, spaces, plus and non-ASCII bytes are refused, while $, parentheses, braces and ~
    // pass.
    for (std::string_view name : {"README.TXT", "readme.txt", "A", "LONGFI~1.TXT", "$X(1).{}", "12345678.123"})
        EXPECT_TRUE(IsValidShortName(name)) << name;
    for (std::string_view name :
         {"123456789.TXT", "A.TEXT", "A.B.C", ".profile", "a b.txt", "a+b", "x.", "caf\xc3\xa9"})
        EXPECT_FALSE(IsValidShortName(name)) << name;
}

TEST(MountsTest, ParsesMountInfoWithEscapedMountPoints)
{
    // Fields run ID, parent, major:minor, root, mount point, options, optional tags up to a dash,
    // type and source. \040 is the octal escape for a space, and the garbage line is skipped,
    // leaving three mounts.
    std::vector<Mount> mounts = ParseMountInfo(
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 28 8:17 / /media/My\\040Stick rw master:2 - vfat /dev/sdb1 rw\n"
        "garbage line\n");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[1].mountPoint, "/");
    EXPECT_EQ(mounts[1].fsType, "ext4");
    EXPECT_EQ(mounts[1].major, 254u);
    EXPECT_EQ(mounts[2].mountPoint, "/media/My Stick");
    EXPECT_EQ(mounts[2].minor, 17u);
}

TEST(MountsTest, ClassifiesFilesystems)
{
    struct Case {
        const char* type;
        bool removable;
        StorageKind kind;
    };
    // The removable flag turns ext4 into Removable but leaves iso9660 a CD-ROM. udf is a CD-ROM
    // without the flag, and squashfs gets no class.
    const Case cases[] = {
        {"ext4", false, StorageKind::Fixed},     {"btrfs", false, StorageKind::Fixed},
        {"overlay", false, StorageKind::Fixed},  {"vfat", true, StorageKind::Removable},
        {"ext4", true, StorageKind::Removable},  {"iso9660", true, StorageKind::CdRom},
        {"udf", false, StorageKind::CdRom},      {"nfs4", false, StorageKind::Remote},
        {"cifs", false, StorageKind::Remote},    {"fuse.sshfs", false, StorageKind::Remote},
        {"9p", false, StorageKind::Remote},      {"tmpfs", false, StorageKind::RamDisk},
        {"ramfs", false, StorageKind::RamDisk},  {"proc", false, StorageKind::Pseudo},
        {"sysfs", false, StorageKind::Pseudo},   {"devtmpfs", false, StorageKind::Pseudo},
        {"cgroup2", false, StorageKind::Pseudo}, {"squashfs", false, StorageKind::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyFilesystem(c.type, c.removable), c.kind) << c.type << (c.removable ? " removable" : "");
}

}  // namespace
