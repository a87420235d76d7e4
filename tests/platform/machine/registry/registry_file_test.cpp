// Wine's registry text format: read and written back line for line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/registry/registry_file.h"
#include "platform/machine/registry/registry_text.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;
using namespace win::registry::detail;

// The root name handed to every Parse call in this file; all of these tests parse the machine
// hive.
constexpr std::u16string_view MACHINE = u"\\Registry\\Machine";

RegistryFile ParseSample()
{
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT.
    auto file = RegistryFile::Parse(ReadWholeFile(FixturePath("wine-system.reg")), MACHINE);
    EXPECT_TRUE(file.has_value());
    // Empty text parses as an empty hive, so a failed sample parse is reported once by the EXPECT.
    // Later tests then fail on missing values instead of crashing on an empty optional.
    return file.value_or(*RegistryFile::Parse("", MACHINE));
}

// Narrows each int to BYTE, so tests can write byte lists as integer literals.
std::vector<BYTE> Bytes(std::initializer_list<int> values)
{
    std::vector<BYTE> bytes;
    for (int v : values)
        bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

TEST(RegistryFile, SampleFilesRoundTripByteForByte)
{
    // Text() must rebuild each sample exactly, whatever its lines hold, so a parse followed by a
    // write of an unchanged file never alters it.
    for (const auto& path : {FixturePath("wine-system.reg"), FixturePath("wine-user-win98.reg")}) {
        std::string text = ReadWholeFile(path);
        auto file = RegistryFile::Parse(text, MACHINE);
        ASSERT_TRUE(file.has_value()) << path;
        EXPECT_EQ(file->Text(), text) << path;
    }
}

TEST(RegistryFile, ReadsEveryValueForm)
{
    RegistryFile file = ParseSample();
    KeyPath version = {u"Software", u"Microsoft", u"Windows", u"CurrentVersion"};
    struct Case {
        const char* what;
        KeyPath key;
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // String data is UTF-16 code units with a terminating NUL. Lists with embedded NULs need an
    // explicit length, because the pointer constructor stops at the first NUL. 14 is "first", NUL,
    // "second", NUL, NUL (5+1+6+1+1). 25 is the 22 characters of the path plus three NULs. The
    // dword 42 is kept little-endian, 2a first.
    const std::vector<Case> cases = {
        {"default value",
         {u"Software", u"Classes", u".htm"},
         u"",
         TYPE_SZ,
         ToBytes(std::u16string(u"htmlfile") + u'\0')},
        {"escaped quotes and backslashes",
         {u"Software", u"Classes", u"htmlfile", u"shell", u"open", u"command"},
         u"",
         TYPE_SZ,
         ToBytes(std::u16string(u"\"C:\\Program Files\\Web Browser\\browser.exe\" -nohome \"%1\"") + u'\0')},
        {"\\x escapes of UTF-16 code units",
         {u"Software", u"Microsoft", u"Internet Explorer", u"Main"},
         u"Window Title",
         TYPE_SZ,
         ToBytes(std::u16string(u"Caf\u00e9 \u263a Explorer") + u'\0')},
        {"hex", version, u"Bin", TYPE_BINARY, Bytes({0xde, 0xad, 0xbe, 0xef})},
        {"hex(7) over two lines", version, u"Big", TYPE_MULTI_SZ, ToBytes(std::u16string(u"first\0second\0\0", 14))},
        {"dword", version, u"Num", TYPE_DWORD, Bytes({0x2a, 0, 0, 0})},
        {"str(2)", version, u"Path", TYPE_EXPAND_SZ, ToBytes(std::u16string(u"%SystemRoot%\\system32") + u'\0')},
        {"tab escape", version, u"Tabbed", TYPE_SZ, ToBytes(std::u16string(u"a\tb") + u'\0')},
        {"str(7) with \\0",
         {u"System", u"ControlSet001", u"Control", u"Session Manager"},
         u"PendingFileRenameOperations",
         TYPE_MULTI_SZ,
         ToBytes(std::u16string(u"\\??\\C:\\windows\\old.dll\0\0\0", 25))},
        {"names match without regard to case",
         {u"SOFTWARE", u"wine", u"DRIVES"},
         u"D:",
         TYPE_SZ,
         ToBytes(std::u16string(u"cdrom") + u'\0')},
    };
    for (const auto& c : cases) {
        // Find takes the key as split components plus a value name, and yields nullptr when either
        // is absent; the ASSERT then ends the test before the dereference.
        const Value* value = file.Find(c.key, c.name);
        ASSERT_NE(value, nullptr) << c.what;
        EXPECT_EQ(value->type, c.type) << c.what;
        EXPECT_EQ(value->data, c.data) << c.what;
    }
}

TEST(RegistryFile, KeysExistThroughTheirSectionsAndTheirChildren)
{
    RegistryFile file = ParseSample();
    struct Case {
        const char* what;
        std::u16string path;
        bool exists;
    };
    // A key exists if it has a section of its own or any section below it. The empty path is the
    // hive root, which always resolves. A child of an existing key still needs its own section.
    const std::vector<Case> cases = {
        {"key with a section", u"Software\\Wine\\Drives", true},
        {"parent recorded only through its children", u"Software\\Microsoft", true},
        {"other case", u"software\\MICROSOFT\\windows", true},
        {"missing key", u"Software\\Nothing", false},
        {"missing child of an existing key", u"Software\\Wine\\Drives\\x", false},
        {"through a link key", u"System\\CurrentControlSet\\Control\\Session Manager", true},
        {"hive root", u"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file.Resolve({}, SplitPath(c.path)).has_value(), c.exists) << c.what;
    // Resolve follows the link and returns the path as the file spells it. Lower-case input comes
    // back as System, ControlSet001, Control.
    auto followed = file.Resolve({}, SplitPath(u"system\\currentcontrolset\\control"));
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(*followed, (KeyPath{u"System", u"ControlSet001", u"Control"}));
}

TEST(RegistryFile, MalformedTextIsRefused)
{
    // An unfinished last line is refused for a value and for a section header alike. A comment
    // without a line end is kept, as the next test shows. A hex list must not end on a comma or on
    // a continuation, even when a blank line follows it.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no signature", "[Software] 1\n"},
        {"another signature", "REGEDIT4\n\n[Software]\n"},
        {"unclosed key name", "WINE REGISTRY Version 2\n[Software\\\\Wine 1\n"},
        {"unclosed string", "WINE REGISTRY Version 2\n[A] 1\n\"x\"=\"abc\n"},
        {"value without a key", "WINE REGISTRY Version 2\n\"x\"=\"abc\"\n"},
        {"bad hex", "WINE REGISTRY Version 2\n[A] 1\n\"x\"=hex:zz\n"},
        {"continuation at the end", "WINE REGISTRY Version 2\n[A] 1\n\"x\"=hex:01,\\\n"},
        {"unknown data type", "WINE REGISTRY Version 2\n[A] 1\n\"x\"=qword:1\n"},
        {"value without '='", "WINE REGISTRY Version 2\n[A] 1\n\"x\" \"y\"\n"},
        {"hex cut after a line break", "WINE REGISTRY Version 2\n[A] 1\n\"x\"=hex:01,\\\n  \n"},
        {"hex cut after a comma", "WINE REGISTRY Version 2\n[A] 1\n\"x\"=hex:01,\n"},
        {"last value without line end", "WINE REGISTRY Version 2\n[A] 1\n\"x\"=dword:0000"},
        {"last key without line end", "WINE REGISTRY Version 2\n[A] 1\n\n[B]"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE(RegistryFile::Parse(text, MACHINE).has_value()) << what;
}

TEST(RegistryFile, UnknownLinesAndCarriageReturnsAreKept)
{
    // The text mixes CRLF and LF line ends. It also holds an unknown line after the header and a
    // stray line inside the section, an indented value with spaces around '=', and a final comment
    // without a line end; all of it must survive the round trip.
    std::string text =
        "WINE REGISTRY Version 2\r\n;; comment\n\n#arch=win32\nsomething unknown\n[A] 5\r\n#time=1\n#class=\"c\"\n"
        "  \"x\" = dword:7\r\nstray\n\"y\"=\"z\"\n; no line end";
    auto file = RegistryFile::Parse(text, MACHINE);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->Text(), text);
    // The value is written as "x" but looked up as "X": value names match without regard to case.
    const Value* x = file->Find({u"A"}, u"X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->data, Bytes({7, 0, 0, 0}));
}

TEST(RegistryFile, WritesDataAsWineDoes)
{
    // An explicit length of 5 keeps the embedded NULs, which the pointer constructor would stop
    // at.
    std::u16string multi(u"a\0b\0\0", 5);
    struct Case {
        const char* what;
        Value value;
        std::size_t column;
        std::string text;
    };
    // The column is where the data starts on its line, and it only matters for wrapping. In the
    // last case, "hex:" brings the count from 6 to 10 and each byte with its comma adds 3. After
    // 23 bytes the count is 79, the first value past 76, so the line breaks there and 7 bytes
    // follow. The é before 'a' is written with four digits so the 'a' is not read as part of the
    // escape; before '!', two digits suffice.
    const std::vector<Case> cases = {
        {"text", {TYPE_SZ, ToBytes(std::u16string(u"about:blank") + u'\0')}, 13, "\"about:blank\""},
        {"escapes",
         {TYPE_SZ, ToBytes(std::u16string(u"\"C:\\x\"\t\u00e9a\u00e9!") + u'\0')},
         5,
         "\"\\\"C:\\\\x\\\"\\t\\x00e9a\\xe9!\""},
        {"expandable text", {TYPE_EXPAND_SZ, ToBytes(std::u16string(u"%x%") + u'\0')}, 5, "str(2):\"%x%\""},
        {"list", {TYPE_MULTI_SZ, ToBytes(multi)}, 5, "str(7):\"a\\0b\\0\""},
        {"text without terminator", {TYPE_SZ, ToBytes(u"ab")}, 5, "hex(1):61,00,62,00"},
        {"dword", {TYPE_DWORD, Bytes({0x2a, 0, 0, 0x80})}, 5, "dword:8000002a"},
        {"binary", {TYPE_BINARY, Bytes({1, 2})}, 5, "hex:01,02"},
        {"empty binary", {TYPE_BINARY, {}}, 5, "hex:"},
        {"other type", {TYPE_LINK, Bytes({0x5c, 0})}, 5, "hex(6):5c,00"},
        {"long data wraps at column 76",
         {TYPE_BINARY, std::vector<BYTE>(30, 0xab)},
         6,
         "hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\n"
         "  ab,ab,ab,ab,ab,ab,ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatData(c.value, c.column), c.text) << c.what;
}

TEST(RegistryFile, ChangingOneValueChangesOnlyItsLine)
{
    std::string text = ReadWholeFile(FixturePath("wine-system.reg"));
    RegistryFile file = ParseSample();
    KeyPath main = {u"Software", u"Microsoft", u"Internet Explorer", u"Main"};
    // The lower-case name finds the existing value. The rewritten line keeps the file's own
    // spelling "Start Page".
    ASSERT_EQ(file.Set(main, u"start page", {TYPE_SZ, ToBytes(std::u16string(u"about:blank") + u'\0')}, false, 0),
              win::ERROR_SUCCESS);
    std::string expected = text;
    std::string before = "\"Start Page\"=\"http://www.example.com/\"\n";
    // Only that one line is replaced in the expected text, so the section's time line and every
    // other line must be untouched.
    expected.replace(expected.find(before), before.size(), "\"Start Page\"=\"about:blank\"\n");
    EXPECT_EQ(file.Text(), expected);
}

TEST(RegistryFile, TextHelpers)
{
    // The last character needs four UTF-8 bytes and becomes a UTF-16 surrogate pair, so both
    // directions are checked beyond the basic plane.
    EXPECT_EQ(Utf8ToUtf16("Caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x98\x80"), u"Caf\u00e9 \u263a \U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"Caf\u00e9 \u263a \U0001F600"), "Caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x98\x80");
    // A byte that cannot start a UTF-8 sequence becomes U+FFFD instead of failing the conversion.
    EXPECT_EQ(Utf8ToUtf16("a\xff"), u"a\uFFFD");
    // Case folding covers non-ASCII letters, and a name that is a prefix of another does not match
    // it.
    EXPECT_TRUE(NamesEqual(u"Caf\u00e9", u"CAF\u00c9"));
    EXPECT_FALSE(NamesEqual(u"Run", u"RunOnce"));
    // The literal is split after \x07 because a C++ \x escape takes every following hex digit and
    // would swallow the '1'. The é before 'f' checks the widened escape before a hex digit.
    std::u16string round =
        u"a\\b\"c]\x01\x07"
        u"1\u00e9f\u263a";
    std::string escaped = EscapeText(round, "\"");
    std::size_t pos = 0;
    std::u16string back;
    // UnescapeText reads from pos up to the given closing character, so the quote is appended here
    // to end the string.
    ASSERT_TRUE(UnescapeText(escaped + "\"", pos, '"', back));
    EXPECT_EQ(back, round);
}

}  // namespace
