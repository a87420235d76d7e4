// What the rest of the platform reads and writes without handles.
#include "platform/machine/registry/machine_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"

namespace {

using namespace win;
using namespace win::registry;

// This path passes through CurrentControlSet, which the sample system hive keeps as a link key to
// ControlSet001, so every use of it also exercises link following.
constexpr const char* SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager";

TEST(MachineRegistry, ReadText)
{
    // Without UseSampleHives the temporary machine has no registry files at all, which is the
    // state the MissingFilesReadAsEmptyHives test checks.
    TempMachine machine;
    machine.UseSampleHives();
    struct Case {
        const char* what;
        Hive hive;
        const char* key;
        const char* value;
        std::optional<std::string> text;
    };
    // Each text is std::nullopt where ReadText must decline. That covers a value of a non-string
    // type (dword, multi-string), a missing value, a missing key, and a key that exists only in
    // the other hive. Key paths and value names match without regard to case, as the "any case"
    // row shows. Expandable text comes back unexpanded.
    const std::vector<Case> cases = {
        {"drive override", Hive::LocalMachine, "Software\\Wine\\Drives", "d:", "cdrom"},
        {"any case", Hive::LocalMachine, "SOFTWARE\\wine\\drives", "E:", "network"},
        {"user hive", Hive::CurrentUser, "Software\\Wine", "Version", "win98"},
        {"expandable text", Hive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", "Path",
         "%SystemRoot%\\system32"},
        {"non-ASCII text comes out as UTF-8", Hive::LocalMachine, "Software\\Microsoft\\Internet Explorer\\Main",
         "Window Title", "Caf\xc3\xa9 \xe2\x98\xba Explorer"},
        {"default value", Hive::LocalMachine, "Software\\Classes\\.htm", "", "htmlfile"},
        {"dword is no text", Hive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", "Num", std::nullopt},
        {"list is no text", Hive::LocalMachine, SESSION_MANAGER, "PendingFileRenameOperations", std::nullopt},
        {"missing value", Hive::LocalMachine, "Software\\Wine\\Drives", "f:", std::nullopt},
        {"missing key", Hive::LocalMachine, "Software\\Wine\\Nothing", "d:", std::nullopt},
        {"other hive", Hive::CurrentUser, "Software\\Wine\\Drives", "d:", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadText(c.hive, c.key, c.value), c.text) << c.what;
}

TEST(MachineRegistry, KeyExists)
{
    TempMachine machine;
    machine.UseSampleHives();
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion"));
    // A lower-case path still matches, and Software\Microsoft counts as existing although the
    // sample records it only through its child sections.
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, "software\\microsoft"));
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, SESSION_MANAGER));
    // Windows NT is absent from the sample, so a sibling that shares a prefix with an existing key
    // does not count.
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion"));
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Software\\Wine"));
    // Software\Classes exists under LocalMachine, as the .htm default value above shows, but not
    // in the user hive: each hive is looked up on its own.
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\Classes"));
}

TEST(MachineRegistry, MissingFilesReadAsEmptyHives)
{
    TempMachine machine;
    // With no files on disk, both hives behave as empty: lookups find nothing, and no error
    // surfaces through these calls.
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, "Software"));
    EXPECT_EQ(ReadText(Hive::CurrentUser, "Software\\Wine", "Version"), std::nullopt);
}

TEST(MachineRegistry, AppendMultiStringAddsToTheListBehindTheLinkKey)
{
    TempMachine machine;
    machine.UseSampleHives();
    std::string before = machine.SystemReg();
    // The items go after every existing item of the list, its own empty item included, and before
    // the final terminator, which the text form leaves implicit. The trailing empty string
    // supplies the second \0 of the new pair.
    ASSERT_EQ(AppendMultiString(SESSION_MANAGER, "PendingFileRenameOperations", {"\\??\\C:\\x\\worm.vbs", ""}),
              ERROR_SUCCESS);
    std::string expected = before;
    // The value lives in the ControlSet001 section reached through the link. Only this line may
    // differ, so the section header and its time line must stay byte for byte as they were.
    std::string line = "\"PendingFileRenameOperations\"=str(7):\"\\\\??\\\\C:\\\\windows\\\\old.dll\\0\\0\"\n";
    expected.replace(expected.find(line), line.size(),
                     "\"PendingFileRenameOperations\"=str(7):\"\\\\??\\\\C:\\\\windows\\\\old.dll\\0\\0\\\\??\\\\C:"
                     "\\\\x\\\\worm.vbs\\0\\0\"\n");
    EXPECT_EQ(machine.SystemReg(), expected);
}

TEST(MachineRegistry, AppendMultiStringCreatesKeyAndValue)
{
    TempMachine machine;
    machine.UseSampleHives();
    std::string before = machine.SystemReg();
    // The key does not exist yet, so a section must be created for it. The second item is
    // non-ASCII UTF-8, which must be stored as UTF-16 and written out as an escape.
    ASSERT_EQ(AppendMultiString("Software\\Orvane\\Pending", "List", {"a", "\xc3\xa9"}), ERROR_SUCCESS);
    std::string after = machine.SystemReg();
    // Every byte from before the call is kept, so the new section can only have been appended at
    // the end of the file.
    ASSERT_EQ(after.substr(0, before.size()), before);
    std::string added = after.substr(before.size());
    // The name is followed by a space and text the test leaves unchecked, then a #time line, then
    // the value. The list {"a", x} ends in two NULs, but only one \0 per item is written, because
    // the final terminator is implicit.
    EXPECT_TRUE(added.starts_with("\n[Software\\\\Orvane\\\\Pending] ")) << added;
    EXPECT_NE(added.find("\n#time="), std::string::npos) << added;
    EXPECT_TRUE(added.ends_with("\n\"List\"=str(7):\"a\\0\\xe9\\0\"\n")) << added;
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, "software\\orvane\\pending"));
}

TEST(MachineRegistry, AppendMultiStringMakesAFileWhenThereIsNone)
{
    TempMachine machine;
    // No file exists, so one is created with the Wine header. The key is written under its literal
    // CurrentControlSet path, because there is no link key to resolve it through.
    ASSERT_EQ(AppendMultiString(SESSION_MANAGER, "PendingFileRenameOperations", {"\\??\\C:\\a", ""}), ERROR_SUCCESS);
    std::string text = machine.SystemReg();
    EXPECT_TRUE(
        text.starts_with("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                         "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager] "))
        << text;
    EXPECT_TRUE(text.ends_with("\"PendingFileRenameOperations\"=str(7):\"\\\\??\\\\C:\\\\a\\0\\0\"\n")) << text;
}

TEST(MachineRegistry, AppendMultiStringRefusesAValueOfAnotherType)
{
    TempMachine machine;
    machine.UseSampleHives();
    std::string before = machine.SystemReg();
    // Num holds a dword, so appending list items to it is refused, and the file must be left
    // exactly as it was.
    EXPECT_NE(AppendMultiString("Software\\Microsoft\\Windows\\CurrentVersion", "Num", {"x"}), ERROR_SUCCESS);
    EXPECT_EQ(machine.SystemReg(), before);
}

}  // namespace
