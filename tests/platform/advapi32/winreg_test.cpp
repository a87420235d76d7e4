// The four registry calls of the link launching and the registry repair,
// and RegCloseKey, as tables over the sample machine.
#include "platform/advapi32/winreg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/registry/machine_registry.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;

constexpr const char* RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* MAIN = "Software\\Microsoft\\Internet Explorer\\Main";
constexpr const char* SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager";
// Not a handle returned by any open in these tests; every call given it is expected to answer
// ERROR_INVALID_HANDLE.
const HKEY BOGUS = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));

// The sample text with one line replaced (or removed when `by` is empty).
std::string Replaced(std::string text, const std::string& line, const std::string& by)
{
    // Matching the line together with its newline also removes that newline, so a deletion leaves
    // no blank line. Only the first match is replaced.
    auto at = text.find(line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    // A missing line fails the test through EXPECT and returns the text unchanged.
    if (at != std::string::npos)
        text.replace(at, line.size() + 1, by.empty() ? "" : by + "\n");
    return text;
}

// A key opened for a test, closed at its end.
struct Key {
    // Stays nullptr when the open fails, as the tests expect of RegOpenKeyExA, so the destructor
    // closes only real keys.
    HKEY handle = nullptr;
    // Set only by the constructor, from the RegOpenKeyExA result.
    LONG status;
    Key(HKEY root, const char* path, REGSAM access) { status = RegOpenKeyExA(root, path, 0, access, &handle); }
    ~Key()
    {
        if (handle)
            RegCloseKey(handle);
    }
};

LONG SetText(HKEY key, const char* name, const std::string& text)
{
    // The size counts the terminating NUL; "about:blank" passes 12.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from the sample hives. It keeps the machine file text, to diff against
        // after changes, and the user file text, to prove no write reaches it.
        m_machine.UseSampleHives();
        m_sample = m_machine.SystemReg();
        m_userText = ReadWholeFile(m_machine.UserRegPath());
    }
    TempMachine m_machine;
    std::string m_sample;
    std::string m_userText;
};

TEST_F(Registry, RegOpenKeyExA)
{
    struct Case {
        const char* what;
        HKEY root;
        const char* path;
        REGSAM access;
        LONG status;
    };
    const std::vector<Case> cases = {
        {"Run key with full access", HKEY_LOCAL_MACHINE, RUN, KEY_ALL_ACCESS, ERROR_SUCCESS},
        {"names in another case", HKEY_LOCAL_MACHINE, "SOFTWARE\\microsoft\\Windows\\currentversion\\run",
         KEY_ALL_ACCESS, ERROR_SUCCESS},
        {"parent known only through its children", HKEY_LOCAL_MACHINE, "Software\\Microsoft", KEY_QUERY_VALUE,
         ERROR_SUCCESS},
        {"class of web pages", HKEY_CLASSES_ROOT, ".htm", KEY_QUERY_VALUE, ERROR_SUCCESS},
        {"open command of a class", HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", KEY_QUERY_VALUE,
         ERROR_SUCCESS},
        {"through a link key", HKEY_LOCAL_MACHINE, SESSION_MANAGER, KEY_ALL_ACCESS, ERROR_SUCCESS},
        {"the link key itself", HKEY_LOCAL_MACHINE, "System\\CurrentControlSet", KEY_QUERY_VALUE, ERROR_SUCCESS},
        {"user hive", HKEY_CURRENT_USER, "Software\\Wine", KEY_ALL_ACCESS, ERROR_SUCCESS},
        {"no subkey", HKEY_LOCAL_MACHINE, nullptr, KEY_QUERY_VALUE, ERROR_SUCCESS},
        {"empty subkey", HKEY_CLASSES_ROOT, "", KEY_QUERY_VALUE, ERROR_SUCCESS},
        {"missing key", HKEY_LOCAL_MACHINE, "Software\\Nothing", KEY_ALL_ACCESS, ERROR_FILE_NOT_FOUND},
        {"missing child", HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\More", KEY_ALL_ACCESS,
         ERROR_FILE_NOT_FOUND},
        {"value name is no key", HKEY_LOCAL_MACHINE, "Software\\Wine\\Drives\\d:", KEY_ALL_ACCESS,
         ERROR_FILE_NOT_FOUND},
        {"missing class", HKEY_CLASSES_ROOT, ".html", KEY_QUERY_VALUE, ERROR_FILE_NOT_FOUND},
        {"machine key is not in the user hive", HKEY_CURRENT_USER, RUN, KEY_QUERY_VALUE, ERROR_FILE_NOT_FOUND},
        {"bad handle", BOGUS, "Software", KEY_QUERY_VALUE, ERROR_INVALID_HANDLE},
        {"null handle", nullptr, "Software", KEY_QUERY_VALUE, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // Starting from 0x99 ensures that a failing call has itself written nullptr, rather than
        // leaving the old value.
        HKEY key = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x99));
        EXPECT_EQ(RegOpenKeyExA(c.root, c.path, 0, c.access, &key), c.status) << c.what;
        if (c.status == ERROR_SUCCESS) {
            // Every successfully opened key is closed again, so later rows start without leftover
            // handles.
            EXPECT_NE(key, nullptr) << c.what;
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS) << c.what;
        } else {
            EXPECT_EQ(key, nullptr) << c.what;
        }
    }
    // A null out-pointer is rejected before any lookup.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RUN, 0, KEY_ALL_ACCESS, nullptr), ERROR_INVALID_PARAMETER);
    // The whole file is compared text for text, so even a missing parent opened above adds no
    // section.
    EXPECT_EQ(m_machine.SystemReg(), m_sample) << "opening never creates a key";
}

TEST_F(Registry, RegOpenKeyExABelowAnOpenedKey)
{
    Key windows(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows", KEY_QUERY_VALUE);
    ASSERT_EQ(windows.status, ERROR_SUCCESS);
    // The path is relative to the opened key and in different case; the delete below proves it
    // reached the Run key.
    Key run(windows.handle, "currentversion\\run", KEY_ALL_ACCESS);
    ASSERT_EQ(run.status, ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(run.handle, "KeepMe"), ERROR_SUCCESS);
    EXPECT_EQ(m_machine.SystemReg(), Replaced(m_sample, "\"KeepMe\"=\"C:\\\\windows\\\\keep.exe\"", ""));
}

TEST_F(Registry, RegCloseKey)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RUN, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    struct Case {
        const char* what;
        HKEY key;
        LONG status;
    };
    // Row order matters: the second close of the same key fails. The predefined roots close
    // successfully any number of times.
    const std::vector<Case> cases = {
        {"opened key", key, ERROR_SUCCESS},
        {"the same key again", key, ERROR_INVALID_HANDLE},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, ERROR_SUCCESS},
        {"HKEY_LOCAL_MACHINE again", HKEY_LOCAL_MACHINE, ERROR_SUCCESS},
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT, ERROR_SUCCESS},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER, ERROR_SUCCESS},
        {"null handle", nullptr, ERROR_INVALID_HANDLE},
        {"bad handle", BOGUS, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegCloseKey(c.key), c.status) << c.what;
    // After closing, the handle is refused by every other call, not only by RegCloseKey.
    EXPECT_EQ(RegDeleteValueA(key, "KeepMe"), ERROR_INVALID_HANDLE) << "a closed key cannot be used";
    char text[16];
    LONG size = sizeof text;
    EXPECT_EQ(RegQueryValueA(key, nullptr, text, &size), ERROR_INVALID_HANDLE);
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key, nullptr, 0, KEY_QUERY_VALUE, &again), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Wine", 0, KEY_QUERY_VALUE, &again), ERROR_SUCCESS)
        << "predefined keys still work after RegCloseKey";
    RegCloseKey(again);
    EXPECT_EQ(m_machine.SystemReg(), m_sample);
}

TEST_F(Registry, RegQueryValueA)
{
    // Four extra keys are appended in the file's text form. str(2) is the form an expandable
    // string takes, as the value-type test below shows for REG_EXPAND_SZ.
    WriteWholeFile(m_machine.SystemRegPath(),
                   m_sample +
                       "\n[Software\\\\Classes\\\\numbered] 1700000000\n#time=1\n@=dword:00000001\n"
                       "\n[Software\\\\Classes\\\\accented] 1700000000\n#time=1\n@=\"\\xe9t\\xe9\"\n"
                       "\n[Software\\\\Classes\\\\expanded] 1700000000\n#time=1\n@=str(2):\"%a%\"\n"
                       "\n[Software\\\\Classes\\\\empty] 1700000000\n#time=1\n@=\"\"\n");
    const std::string command = "\"C:\\Program Files\\Web Browser\\browser.exe\" -nohome \"%1\"";
    struct Case {
        const char* what;
        HKEY root;
        const char* path;
        LONG size;
        LONG status;
        std::string text;  // expected in the buffer on success
        LONG sizeAfter;
    };
    // On success, size becomes the bytes written with the NUL; "htmlfile" gives 9. On
    // ERROR_MORE_DATA it becomes the size needed and the buffer is untouched. On not found it
    // keeps the caller's 260.
    const std::vector<Case> cases = {
        {"class of web pages", HKEY_CLASSES_ROOT, ".htm", 260, ERROR_SUCCESS, "htmlfile", 9},
        {"any case", HKEY_CLASSES_ROOT, ".HTM", 260, ERROR_SUCCESS, "htmlfile", 9},
        {"open command", HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", 260, ERROR_SUCCESS, command,
         static_cast<LONG>(command.size() + 1)},
        {"through HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, "Software\\Classes\\.htm", 260, ERROR_SUCCESS, "htmlfile",
         9},
        {"exact fit", HKEY_CLASSES_ROOT, ".htm", 9, ERROR_SUCCESS, "htmlfile", 9},
        {"one byte short", HKEY_CLASSES_ROOT, ".htm", 8, ERROR_MORE_DATA, "", 9},
        {"no room at all", HKEY_CLASSES_ROOT, ".htm", 0, ERROR_MORE_DATA, "", 9},
        {"UTF-8 text", HKEY_CLASSES_ROOT, "accented", 260, ERROR_SUCCESS, "\xc3\xa9t\xc3\xa9", 6},
        {"expandable text is text", HKEY_CLASSES_ROOT, "expanded", 260, ERROR_SUCCESS, "%a%", 4},
        {"empty text", HKEY_CLASSES_ROOT, "empty", 260, ERROR_SUCCESS, "", 1},
        {"default value of no text type", HKEY_CLASSES_ROOT, "numbered", 260, ERROR_FILE_NOT_FOUND, "", 260},
        {"key without default value", HKEY_LOCAL_MACHINE, "Software\\Wine\\Drives", 260, ERROR_FILE_NOT_FOUND, "", 260},
        {"key known only through its children", HKEY_CLASSES_ROOT, "htmlfile", 260, ERROR_FILE_NOT_FOUND, "", 260},
        {"missing key", HKEY_CLASSES_ROOT, ".html", 260, ERROR_FILE_NOT_FOUND, "", 260},
        {"bad handle", BOGUS, ".htm", 260, ERROR_INVALID_HANDLE, "", 260},
    };
    for (const auto& c : cases) {
        char buffer[300];
        // Filling with '#' makes an untouched buffer detectable in the failure rows.
        std::memset(buffer, '#', sizeof buffer);
        LONG size = c.size;
        EXPECT_EQ(RegQueryValueA(c.root, c.path, buffer, &size), c.status) << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
        if (c.status == ERROR_SUCCESS)
            EXPECT_EQ(std::string(buffer), c.text) << c.what;
        else
            EXPECT_EQ(buffer[0], '#') << c.what << ": the buffer is left alone";
    }
}

TEST_F(Registry, RegQueryValueAOnAnOpenedKey)
{
    Key htm(HKEY_CLASSES_ROOT, ".htm", KEY_QUERY_VALUE);
    ASSERT_EQ(htm.status, ERROR_SUCCESS);
    char buffer[260];
    LONG size = sizeof buffer;
    EXPECT_EQ(RegQueryValueA(htm.handle, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "htmlfile");
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueA(htm.handle, "", buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 9);

    size = 0;
    // A null buffer asks only for the size, which is still set to 9.
    EXPECT_EQ(RegQueryValueA(htm.handle, nullptr, nullptr, &size), ERROR_SUCCESS) << "asking for the size only";
    EXPECT_EQ(size, 9);

    Key writeOnly(HKEY_CLASSES_ROOT, ".htm", KEY_SET_VALUE);
    ASSERT_EQ(writeOnly.status, ERROR_SUCCESS);
    size = sizeof buffer;
    // KEY_SET_VALUE alone does not allow a query, even on a key that holds the value.
    EXPECT_EQ(RegQueryValueA(writeOnly.handle, nullptr, buffer, &size), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, RegSetValueExAAndRegDeleteValueA)
{
    Key run(HKEY_LOCAL_MACHINE, RUN, KEY_ALL_ACCESS);
    Key main(HKEY_LOCAL_MACHINE, MAIN, KEY_ALL_ACCESS);
    Key readOnly(HKEY_LOCAL_MACHINE, RUN, KEY_QUERY_VALUE);
    Key user(HKEY_CURRENT_USER, "Software\\Wine", KEY_ALL_ACCESS);
    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RUN, 0, KEY_ALL_ACCESS, &closed), ERROR_SUCCESS);
    // Closed before use, so rows given it test a handle that was once valid.
    RegCloseKey(closed);
    ASSERT_EQ(run.status, ERROR_SUCCESS);
    ASSERT_EQ(main.status, ERROR_SUCCESS);
    ASSERT_EQ(readOnly.status, ERROR_SUCCESS);
    ASSERT_EQ(user.status, ERROR_SUCCESS);

    // The running expected text; each row's change is applied to it in order, and rows with an
    // empty line expect the file to stay the same.
    std::string text = m_sample;
    struct Case {
        const char* what;
        HKEY key;
        bool set;  // else delete
        const char* name;
        LONG status;
        std::string line;  // the file line that changes
        std::string by;    // what it becomes
    };
    // Row order matters: "delete a deleted value" relies on the first row. Writes to the user hive
    // or to a hive root are refused even with KEY_ALL_ACCESS.
    const std::vector<Case> cases = {
        {"delete a worm value", run.handle, false, "MSKernel32", ERROR_SUCCESS,
         "\"MSKernel32\"=\"C:\\\\WINDOWS\\\\SYSTEM\\\\MSKernel32.vbs\"", ""},
        {"delete in another case", run.handle, false, "win32dll", ERROR_SUCCESS,
         "\"Win32DLL\"=\"C:\\\\WINDOWS\\\\Win32DLL.vbs\"", ""},
        {"delete a deleted value", run.handle, false, "MSKernel32", ERROR_FILE_NOT_FOUND, "", ""},
        {"delete a missing value", run.handle, false, "Nothing", ERROR_FILE_NOT_FOUND, "", ""},
        {"delete with read access only", readOnly.handle, false, "WIN-BUGSFIX", ERROR_ACCESS_DENIED, "", ""},
        {"delete through a closed key", closed, false, "WIN-BUGSFIX", ERROR_INVALID_HANDLE, "", ""},
        {"delete through a null key", nullptr, false, "WIN-BUGSFIX", ERROR_INVALID_HANDLE, "", ""},
        {"delete from the hive's root", HKEY_LOCAL_MACHINE, false, "WIN-BUGSFIX", ERROR_ACCESS_DENIED, "", ""},
        {"delete in the user hive", user.handle, false, "Version", ERROR_ACCESS_DENIED, "", ""},
        {"set the start page", main.handle, true, "Start Page", ERROR_SUCCESS,
         "\"Start Page\"=\"http://www.example.com/\"", "\"Start Page\"=\"about:blank\""},
        {"set it again in another case", main.handle, true, "START PAGE", ERROR_SUCCESS, "", ""},
        {"set a new value", run.handle, true, "Added", ERROR_SUCCESS,
         "\"WIN-BUGSFIX\"=\"C:\\\\Downloads\\\\WIN-BUGSFIX.exe\"",
         "\"WIN-BUGSFIX\"=\"C:\\\\Downloads\\\\WIN-BUGSFIX.exe\"\n\"Added\"=\"about:blank\""},
        {"set with read access only", readOnly.handle, true, "Start Page", ERROR_ACCESS_DENIED, "", ""},
        {"set in the user hive", user.handle, true, "Version", ERROR_ACCESS_DENIED, "", ""},
        {"set in HKEY_CURRENT_USER", HKEY_CURRENT_USER, true, "Version", ERROR_ACCESS_DENIED, "", ""},
        {"set in the hive's root", HKEY_LOCAL_MACHINE, true, "Start Page", ERROR_ACCESS_DENIED, "", ""},
        {"set through a closed key", closed, true, "Start Page", ERROR_INVALID_HANDLE, "", ""},
        {"set through a null key", nullptr, true, "Start Page", ERROR_INVALID_HANDLE, "", ""},
    };
    for (const auto& c : cases) {
        // Every set writes "about:blank"; "set it again in another case" therefore changes
        // nothing, because the value already matches under a case-insensitive name.
        LONG status = c.set ? SetText(c.key, c.name, "about:blank") : RegDeleteValueA(c.key, c.name);
        EXPECT_EQ(status, c.status) << c.what;
        if (!c.line.empty())
            text = Replaced(text, c.line, c.by);
        EXPECT_EQ(m_machine.SystemReg(), text) << c.what;
    }
    // The user file must be byte for byte what SetUp read.
    EXPECT_EQ(ReadWholeFile(m_machine.UserRegPath()), m_userText);
}

TEST_F(Registry, ValuesOfEveryTypeAreWrittenInWinesForm)
{
    Key key(HKEY_LOCAL_MACHINE, "Software\\Wine\\Drives", KEY_SET_VALUE);
    ASSERT_EQ(key.status, ERROR_SUCCESS);
    const BYTE dword[] = {0x2a, 0, 0, 0};
    const BYTE binary[] = {0xde, 0xad};
    // sizeof includes the implicit final NUL, so 5 bytes are passed.
    const char list[] = "a\0b\0";
    // sizeof gives 11 bytes, the ten characters plus their NUL.
    const char expand[] = "%WINDIR%\\x";
    ASSERT_EQ(RegSetValueExA(key.handle, "n", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key.handle, "b", 0, REG_BINARY, binary, 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key.handle, "m", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list), sizeof list),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key.handle, "x", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand),
              ERROR_SUCCESS);
    // REG_NONE with no data and size 0 is accepted and written as hex(0).
    ASSERT_EQ(RegSetValueExA(key.handle, "z", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
    // A null name writes the key's default value, shown as @; é is stored as \xe9.
    ASSERT_EQ(SetText(key.handle, nullptr, "caf\xc3\xa9"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key.handle, "quote\"d", "\"q\""), ERROR_SUCCESS);
    // The new values follow the "e:" line in the order they were set. Quotes and backslashes are
    // escaped inside quoted text.
    EXPECT_EQ(m_machine.SystemReg(),
              Replaced(m_sample, "\"e:\"=\"network\"",
                       "\"e:\"=\"network\"\n\"n\"=dword:0000002a\n\"b\"=hex:de,ad\n\"m\"=str(7):\"a\\0b\\0\"\n"
                       "\"x\"=str(2):\"%WINDIR%\\\\x\"\n\"z\"=hex(0):\n@=\"caf\\xe9\"\n\"quote\\\"d\"=\"\\\"q\\\"\""));
    // The default value reads back through the text interface as the UTF-8 that was written.
    EXPECT_EQ(registry::ReadText(registry::Hive::LocalMachine, "Software\\Wine\\Drives", ""), "caf\xc3\xa9");
    // Null data with a nonzero size is refused as a parameter error.
    EXPECT_EQ(RegSetValueExA(key.handle, "n", 0, REG_DWORD, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, WritesThroughALinkKeyLandInItsTarget)
{
    Key key(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\control\\session manager", KEY_ALL_ACCESS);
    ASSERT_EQ(key.status, ERROR_SUCCESS);
    const BYTE one[] = {1, 0, 0, 0};
    // Passes the last 3 bytes of one, all zero. A REG_DWORD that is not 4 bytes long is kept as
    // raw hex(4) bytes, in the section the link leads to.
    ASSERT_EQ(RegSetValueExA(key.handle, "SafeDllSearchMode", 0, REG_DWORD, one + 1, 4 - 1), ERROR_SUCCESS);
    EXPECT_EQ(m_machine.SystemReg(),
              Replaced(m_sample, "\"SafeDllSearchMode\"=dword:00000001", "\"SafeDllSearchMode\"=hex(4):00,00,00"));
}

TEST_F(Registry, TheRegistryRepairOfTheScan)
{
    auto repair = [] {
        // The statuses inside the lambda are ignored, so running it twice tests that a repeated
        // repair changes nothing.
        HKEY key = HKEY_LOCAL_MACHINE;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, RUN, 0, KEY_ALL_ACCESS, &key);
        RegDeleteValueA(key, "MSKernel32");
        RegDeleteValueA(key, "Win32DLL");
        RegDeleteValueA(key, "WIN-BUGSFIX");
        RegCloseKey(key);
        key = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, MAIN, 0, KEY_ALL_ACCESS, &key);
        // 12 is "about:blank" plus its NUL.
        RegSetValueExA(key, "Start Page", 0, REG_SZ, reinterpret_cast<const BYTE*>("about:blank"), 12);
        RegCloseKey(key);
    };
    std::string expected = m_sample;
    expected = Replaced(expected, "\"MSKernel32\"=\"C:\\\\WINDOWS\\\\SYSTEM\\\\MSKernel32.vbs\"", "");
    expected = Replaced(expected, "\"WIN-BUGSFIX\"=\"C:\\\\Downloads\\\\WIN-BUGSFIX.exe\"", "");
    expected = Replaced(expected, "\"Win32DLL\"=\"C:\\\\WINDOWS\\\\Win32DLL.vbs\"", "");
    expected = Replaced(expected, "\"Start Page\"=\"http://www.example.com/\"", "\"Start Page\"=\"about:blank\"");
    repair();
    EXPECT_EQ(m_machine.SystemReg(), expected);

    struct stat before, after;
    ASSERT_EQ(::stat(m_machine.SystemRegPath().c_str(), &before), 0);
    repair();
    ASSERT_EQ(::stat(m_machine.SystemRegPath().c_str(), &after), 0);
    EXPECT_EQ(m_machine.SystemReg(), expected) << "a second run changes nothing";
    // An unchanged inode shows the file was not replaced by a new one.
    EXPECT_EQ(before.st_ino, after.st_ino) << "and does not even rewrite the file";
}

TEST_F(Registry, AMissingMainKeyIsNotCreated)
{
    // Removes the Main section header and its only value, so MAIN no longer exists.
    WriteWholeFile(m_machine.SystemRegPath(),
                   Replaced(Replaced(m_sample, "[Software\\\\Microsoft\\\\Internet Explorer\\\\Main] 1700000000", ""),
                            "\"Start Page\"=\"http://www.example.com/\"", ""));
    std::string text = m_machine.SystemReg();
    std::string withoutMain = text;
    // Starts non-null so the failed open must itself set key to nullptr. The set and close that
    // follow then get a null handle and are refused.
    HKEY key = HKEY_LOCAL_MACHINE;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, MAIN, 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(SetText(key, "Start Page", "about:blank"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // The refused set must not create the missing key.
    EXPECT_EQ(m_machine.SystemReg(), withoutMain);
}

}  // namespace
