// The NT family's hive: the repair's deletions and its start page change,
// checked by a second reader to touch exactly what they should; reads; and
// every refusal leaving the file byte for byte as it was.
#include "platform/machine/hive/nt_hive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine/hive/hive_replace.h"
#include "tests/platform/machine/hive/hive_fixture.h"
#include "tests/support/run_unprivileged.h"

namespace {

using namespace win;
using namespace win::hive;
namespace fs = std::filesystem;
using Lines = std::multiset<std::string>;

const std::string SOFTWARE = "SOFTWARE";
constexpr const char* RUN = "Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* MAIN = "Microsoft\\Internet Explorer\\Main";

// Copies the value's four bytes in host order; on a little-endian host Dword(1) gives 01 00 00 00.
std::string Dword(std::uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// A SOFTWARE hive as the worm leaves it, with neighbours that must stay.
std::vector<HiveTestKey> InfectedSoftware()
{
    // RunOnce holds a value also named MSKernel32 that a deletion in Run must leave. The title
    // mixes accented letters, a dash and a character that UTF-16 stores as a surrogate pair. The
    // .vbs key's value has an empty name, so it is the key's default value.
    return {
        {RUN,
         {{"MSKernel32", hive_t_REG_SZ, Utf16(u"C:\\WINDOWS\\SYSTEM32\\MSKernel32.vbs")},
          {"Win32DLL", hive_t_REG_SZ, Utf16(u"C:\\WINDOWS\\Win32DLL.vbs")},
          {"SystemTray", hive_t_REG_SZ, Utf16(u"SysTray.Exe")},
          {"Flags", hive_t_REG_DWORD, Dword(1)}}},
        {"Microsoft\\Windows\\CurrentVersion\\RunServices",
         {{"WIN-BUGSFIX", hive_t_REG_SZ, Utf16(u"C:\\Downloads\\WIN-BUGSFIX.exe")}}},
        {"Microsoft\\Windows\\CurrentVersion\\RunOnce", {{"MSKernel32", hive_t_REG_SZ, Utf16(u"keep")}}},
        {MAIN,
         {{"Start Page", hive_t_REG_SZ, Utf16(u"http://www.example.com/")},
          {"Window Title", hive_t_REG_SZ, Utf16(u"Explorateur \u00e9t\u00e9 \u2013 \U0001F600")},
          {"Window Placement", hive_t_REG_BINARY, std::string("\x2c\0\0\0\x01\x02", 6)}}},
        {"Classes\\.vbs", {{"", hive_t_REG_SZ, Utf16(u"VBSFile")}}},
    };
}

// One change and what it must do. When both line sets are empty, the file must keep its bytes and
// its inode.
struct ChangeCase {
    const char* name;
    // Receives the descriptor of the folder holding the hive, not a path.
    std::function<LONG(int folder)> change;
    LONG status;
    Lines removed;  // reglookup lines that go
    Lines added;    // and those that come
};

// Every deletion here goes to the file named SOFTWARE inside the given folder.
LONG Delete(int folder, const char* key, const char* value)
{
    return HiveDeleteValue(folder, SOFTWARE, key, value);
}

// Always writes about:blank, so each setting case expects a line ending in SZ,about:blank.
LONG Set(int folder, const char* key, const char* value)
{
    return HiveSetString(folder, SOFTWARE, key, value, "about:blank");
}

TEST(NtHiveTest, ChangesExactlyWhatItShould)
{
    // reglookup prints a value as its path with '/' in place of '\', then its type and its text,
    // separated by commas.
    const std::string oldStartPage = "/Microsoft/Internet Explorer/Main/Start Page,SZ,http://www.example.com/";
    const std::string blankStartPage = "/Microsoft/Internet Explorer/Main/Start Page,SZ,about:blank";
    const std::vector<ChangeCase> cases = {
        {"a start-up value is deleted",
         [](int f) { return Delete(f, RUN, "MSKernel32"); },
         ERROR_SUCCESS,
         {"/Microsoft/Windows/CurrentVersion/Run/MSKernel32,SZ,C:\\WINDOWS\\SYSTEM32\\MSKernel32.vbs"},
         {}},
        {"names match without regard to case",
         [](int f) { return Delete(f, "MICROSOFT\\windows\\CurrentVersion\\rUN", "win32dll"); },
         ERROR_SUCCESS,
         {"/Microsoft/Windows/CurrentVersion/Run/Win32DLL,SZ,C:\\WINDOWS\\Win32DLL.vbs"},
         {}},
        {"a missing value changes nothing",
         [](int f) { return Delete(f, RUN, "WIN-BUGSFIX"); },
         ERROR_FILE_NOT_FOUND,
         {},
         {}},
        {"a missing key changes nothing",
         [](int f) { return Delete(f, "Microsoft\\Windows\\CurrentVersion\\Missing", "MSKernel32"); },
         ERROR_FILE_NOT_FOUND,
         {},
         {}},
        {"the start page is set",
         [](int f) { return Set(f, MAIN, "Start Page"); },
         ERROR_SUCCESS,
         {oldStartPage},
         {blankStartPage}},
        {"the stored name's case is kept",
         [](int f) { return Set(f, "microsoft\\INTERNET EXPLORER\\main", "START PAGE"); },
         ERROR_SUCCESS,
         {oldStartPage},
         {blankStartPage}},
        {"a missing value is added to its key",
         [](int f) { return Set(f, "Classes\\.vbs", "Start Page"); },
         ERROR_SUCCESS,
         {},
         {"/Classes/.vbs/Start Page,SZ,about:blank"}},
        {"a missing key is never created",
         [](int f) { return Set(f, "Microsoft\\Internet Explorer\\Missing", "Start Page"); },
         ERROR_FILE_NOT_FOUND,
         {},
         {}},
    };
    // Each case gets a fresh folder and hive, so no change carries over to the next case.
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        HiveFolder folder;
        BuildHive(folder / SOFTWARE, InfectedSoftware());
        const std::string before = ReadBytes(folder / SOFTWARE);
        // The dump taken before the change is the base from which the expected dump is derived.
        const Lines dumpBefore = ReglookupDump(folder / SOFTWARE);
        struct stat old;
        ASSERT_EQ(::stat((folder / SOFTWARE).c_str(), &old), 0);

        EXPECT_EQ(c.change(folder.fd()), c.status);

        // No temporary or leftover file may remain beside the hive, whether the call succeeded or
        // not.
        EXPECT_EQ(folder.Names(), std::set<std::string>{SOFTWARE});
        struct stat now;
        ASSERT_EQ(::stat((folder / SOFTWARE).c_str(), &now), 0);
        if (c.removed.empty() && c.added.empty()) {
            EXPECT_TRUE(ReadBytes(folder / SOFTWARE) == before) << "the bytes changed";
            // An unchanged inode shows the file was neither replaced nor renamed over.
            EXPECT_EQ(now.st_ino, old.st_ino) << "rewritten for nothing";
            continue;
        }
        // Example: for the first case, the Run/MSKernel32 line is erased from the old dump and
        // nothing is added, and the result must equal the new dump.
        Lines expected = dumpBefore;
        for (const std::string& line : c.removed)
            ASSERT_EQ(expected.erase(line), 1u) << line;
        expected.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(ReglookupDump(folder / SOFTWARE), expected);
        // A new inode shows the change was written to another file and renamed over the hive, not
        // written in place.
        EXPECT_NE(now.st_ino, old.st_ino) << "not renamed into place";
    }
}

TEST(NtHiveTest, StartPageIsTwentyFourBytesOfUtf16AndNotRewrittenWhenAlreadySo)
{
    HiveFolder folder;
    BuildHive(folder / SOFTWARE, InfectedSoftware());
    ASSERT_EQ(Set(folder.fd(), MAIN, "Start Page"), ERROR_SUCCESS);

    // The hive is opened again with hivex to look at the stored bytes, not at what the code under
    // test reports.
    hive_h* hive = hivex_open((folder / SOFTWARE).c_str(), 0);
    ASSERT_NE(hive, nullptr);
    // Walks the three keys of MAIN by name, one level at a time from the root.
    hive_node_h main = hivex_node_get_child(
        hive,
        hivex_node_get_child(hive, hivex_node_get_child(hive, hivex_root(hive), "Microsoft"), "Internet Explorer"),
        "Main");
    hive_type type;
    std::size_t size = 0;
    // hivex_value_value returns a buffer that the caller owns, which is why std::free follows.
    char* data = hivex_value_value(hive, hivex_node_get_value(hive, main, "Start Page"), &type, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(type, hive_t_REG_SZ);
    EXPECT_EQ(std::string(data, size), Utf16(u"about:blank"));
    // about:blank is 11 characters plus the NUL unit, 12 UTF-16 units of 2 bytes each: 24 bytes.
    EXPECT_EQ(size, 24u);
    std::free(data);
    hivex_close(hive);

    // Setting the same text again, with the name in other case, must find it already so and leave
    // bytes and inode alone.
    const std::string once = ReadBytes(folder / SOFTWARE);
    struct stat old, now;
    ASSERT_EQ(::stat((folder / SOFTWARE).c_str(), &old), 0);
    EXPECT_EQ(Set(folder.fd(), MAIN, "start page"), ERROR_SUCCESS);
    ASSERT_EQ(::stat((folder / SOFTWARE).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino);
    EXPECT_TRUE(ReadBytes(folder / SOFTWARE) == once) << "the bytes changed";
}

TEST(NtHiveTest, ReadsValuesAndText)
{
    HiveFolder folder;
    BuildHive(folder / SOFTWARE, InfectedSoftware());
    const int f = folder.fd();
    bool exists = false;
    // The name is looked up without regard to case.
    EXPECT_EQ(HiveValueExists(f, SOFTWARE, RUN, "mskernel32", exists), ERROR_SUCCESS);
    EXPECT_TRUE(exists);
    // WIN-BUGSFIX lives under RunServices, not Run, so this call succeeds and reports false.
    EXPECT_EQ(HiveValueExists(f, SOFTWARE, RUN, "WIN-BUGSFIX", exists), ERROR_SUCCESS);
    EXPECT_FALSE(exists);
    // A missing key is an error, unlike a missing value, and still leaves exists false.
    EXPECT_EQ(HiveValueExists(f, SOFTWARE, "Microsoft\\Missing", "MSKernel32", exists), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(exists);

    std::string text;
    EXPECT_EQ(HiveGetString(f, SOFTWARE, MAIN, "Start Page", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "http://www.example.com/");
    // The stored UTF-16, including the surrogate pair, must come back as the same text in the
    // narrow literal's encoding.
    EXPECT_EQ(HiveGetString(f, SOFTWARE, MAIN, "Window Title", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "Explorateur \u00e9t\u00e9 \u2013 \U0001F600");
    // Binary data is refused rather than returned as text.
    EXPECT_EQ(HiveGetString(f, SOFTWARE, MAIN, "Window Placement", text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(HiveGetString(f, SOFTWARE, MAIN, "Search Page", text), ERROR_FILE_NOT_FOUND);
    // An empty name reads the key's default value.
    EXPECT_EQ(HiveGetString(f, SOFTWARE, "Classes\\.vbs", "", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "VBSFile");
}

// Every call on a file that must be left alone.
struct Refusal {
    const char* name;
    std::function<void(const HiveFolder&)> prepare;
    LONG status;
};

TEST(NtHiveTest, RefusesAndLeavesTheFileAsItWas)
{
    const std::vector<Refusal> refusals = {
        {"a dirty hive",
         [](const HiveFolder& folder) {
             BuildHive(folder / SOFTWARE, InfectedSoftware());
             // MarkedDirty makes the sequence numbers differ, so this file reads as dirty while
             // its checksum is still right.
             WriteBytes(folder / SOFTWARE, MarkedDirty(ReadBytes(folder / SOFTWARE)));
         },
         ERROR_REGISTRY_IO_FAILED},
        {"a hive whose checksum is wrong",
         [](const HiveFolder& folder) {
             BuildHive(folder / SOFTWARE, InfectedSoftware());
             std::string bytes = ReadBytes(folder / SOFTWARE);
             // XOR with 0x55 always changes the byte, so the file differs from BuildHive's output
             // in exactly one place.
             bytes[508] = static_cast<char>(bytes[508] ^ 0x55);
             WriteBytes(folder / SOFTWARE, bytes);
         },
         ERROR_REGISTRY_CORRUPT},
        {"a file that is no hive",
         [](const HiveFolder& folder) { WriteBytes(folder / SOFTWARE, "regf" + std::string(8188, '\x5a')); },
         ERROR_REGISTRY_CORRUPT},
        {"an empty file", [](const HiveFolder& folder) { WriteBytes(folder / SOFTWARE, ""); }, ERROR_BADDB},
        {"a symbolic link to a hive",
         [](const HiveFolder& folder) {
             // The link names its target relative to the folder, and the target must also keep its
             // bytes.
             BuildHive(folder / "real", InfectedSoftware());
             fs::create_symlink("real", folder / SOFTWARE);
         },
         ERROR_BADDB},
        {"a FIFO", [](const HiveFolder& folder) { ASSERT_EQ(::mkfifo((folder / SOFTWARE).c_str(), 0644), 0); },
         ERROR_BADDB},
        {"a folder", [](const HiveFolder& folder) { fs::create_directory(folder / SOFTWARE); }, ERROR_BADDB},
        {"no file", [](const HiveFolder&) {}, ERROR_FILE_NOT_FOUND},
    };
    const std::vector<std::pair<const char*, std::function<LONG(int)>>> calls = {
        {"delete", [](int f) { return Delete(f, RUN, "MSKernel32"); }},
        {"set", [](int f) { return Set(f, MAIN, "Start Page"); }},
        {"exists",
         [](int f) {
             // Left unset on purpose; only the status is checked here.
             bool exists;
             return HiveValueExists(f, SOFTWARE, RUN, "MSKernel32", exists);
         }},
    };
    // Every refusal meets every call, 8 × 3 = 24 runs, each on a fresh folder.
    for (const Refusal& refusal : refusals) {
        for (const auto& [callName, call] : calls) {
            SCOPED_TRACE(std::string(refusal.name) + ", " + callName);
            HiveFolder folder;
            refusal.prepare(folder);
            const std::set<std::string> names = folder.Names();
            std::string before;
            // is_regular_file follows links, so in the link case before holds the target's bytes.
            // The check further down uses symlink_status and skips the link itself, and the target
            // is checked through real.
            if (fs::is_regular_file(folder / SOFTWARE))
                before = ReadBytes(folder / SOFTWARE);
            // Only the link case creates real; in every other case this stays empty.
            std::string real = names.count("real") ? ReadBytes(folder / "real") : "";

            EXPECT_EQ(call(folder.fd()), refusal.status);

            // The same names afterwards mean nothing was created, removed or renamed in the
            // folder.
            EXPECT_EQ(folder.Names(), names);
            if (fs::is_regular_file(fs::symlink_status(folder / SOFTWARE))) {
                EXPECT_TRUE(ReadBytes(folder / SOFTWARE) == before) << "the bytes changed";
            }
            // A hive built by BuildHive is never empty, so an empty real means there is no target
            // to check.
            if (!real.empty()) {
                EXPECT_TRUE(ReadBytes(folder / "real") == real) << "the bytes changed";
            }
        }
    }
}

// A SOFTWARE hive of several bins: the worm's keys among many others.
std::vector<HiveTestKey> LargeSoftware()
{
    // Adds keys {100000} to {100399}, each with a default value and ThreadingModel, so every name
    // has six digits.
    std::vector<HiveTestKey> keys = InfectedSoftware();
    for (int i = 0; i < 400; ++i)
        keys.push_back({"Classes\\CLSID\\{" + std::to_string(100000 + i) + "}",
                        {{"", hive_t_REG_SZ, Utf16(u"C:\\Windows\\System32\\component.dll")},
                         {"ThreadingModel", hive_t_REG_SZ, Utf16(u"Both")}}});
    return keys;
}

// The bytes of a hive with its base block's bins size moved by `delta` and
// its checksum made right again.
std::string WithBinsSizeMoved(std::string hive, std::int32_t delta)
{
    std::uint32_t size;
    // The four bytes are read and written in host order, and the addition wraps, so a delta of -8
    // subtracts 8.
    std::memcpy(&size, hive.data() + 0x28, 4);
    size += static_cast<std::uint32_t>(delta);
    std::memcpy(hive.data() + 0x28, &size, 4);
    return WithChecksumMadeRight(std::move(hive));
}

TEST(NtHiveTest, ABinsSizeTheFileDoesNotBearOutIsRefusedAndTheFileKept)
{
    // Moves in both directions, some of them multiples of 0x1000 and some not.
    for (std::int32_t delta : {8, 0x38, 0x800, -8, 0x1000, 0x2000, -0x1000}) {
        SCOPED_TRACE(delta);
        HiveFolder folder;
        BuildHive(folder / SOFTWARE, LargeSoftware());
        // The damaged bytes, checksum included, are what the file must still hold after both
        // calls.
        const std::string damaged = WithBinsSizeMoved(ReadBytes(folder / SOFTWARE), delta);
        WriteBytes(folder / SOFTWARE, damaged);

        // Refused by the base block's check, or (bins cut short at a bin's
        // end) by hivex, which then no longer finds the root key.
        for (LONG status : {Delete(folder.fd(), RUN, "MSKernel32"), Set(folder.fd(), MAIN, "Start Page")})
            EXPECT_TRUE(status == ERROR_REGISTRY_CORRUPT || status == ERROR_BADDB) << status;

        EXPECT_TRUE(ReadBytes(folder / SOFTWARE) == damaged) << "the bytes changed";
        EXPECT_EQ(folder.Names(), std::set<std::string>{SOFTWARE});
    }
}

// A real hive with a few bytes changed at random: in its base block (with
// the checksum made right again, or not), or anywhere in its bins. The
// repair either leaves the file byte for byte as it was or makes exactly its
// own changes, as a second reader sees them; a file hivex cannot open again
// is never written.
TEST(NtHiveTest, MutatedHivesAreLeftAsTheyWereOrChangedExactly)
{
    // Prefixes of reglookup lines, cut after the comma that follows the value's path, so any type
    // and data match.
    const std::string oldStartPage = "/Microsoft/Internet Explorer/Main/Start Page,";
    const std::string worm = "/Microsoft/Windows/CurrentVersion/Run/MSKernel32,";
    HiveFolder source;
    BuildHive(source / SOFTWARE, LargeSoftware());
    const std::string good = ReadBytes(source / SOFTWARE);
    // A fixed seed makes the 200 hives the same on every run.
    std::mt19937 random(20261213);
    int kept = 0, changed = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        std::string mutated = good;
        // Even runs change the first 512 bytes, odd runs change bytes from offset 4096 to the end.
        bool inBaseBlock = run % 2 == 0;
        // One to four bytes are changed per hive.
        for (int n = 1 + random() % 4; n > 0; --n) {
            std::size_t at = inBaseBlock ? random() % 512 : 4096 + random() % (good.size() - 4096);
            // About a quarter of the changed bytes become 0xFF, the rest random values.
            mutated[at] = static_cast<char>(random() % 4 == 0 ? 0xFF : random());
        }
        // Runs 0, 4, 8 and so on get their checksum made right, so the damage reaches past that
        // check. Runs 2, 6, 10 and so on keep the wrong checksum.
        if (inBaseBlock && run % 4 == 0)
            mutated = WithChecksumMadeRight(mutated);
        HiveFolder folder;
        WriteBytes(folder / SOFTWARE, mutated);

        // Both changes are made between HiveBeginReading and HiveEndReading, and HiveFlush's
        // status is kept for the check below.
        HiveBeginReading();
        LONG deleted = Delete(folder.fd(), RUN, "MSKernel32");
        LONG set = Set(folder.fd(), MAIN, "Start Page");
        LONG flushed = HiveFlush();
        HiveEndReading();

        const std::string after = ReadBytes(folder / SOFTWARE);
        EXPECT_EQ(folder.Names(), std::set<std::string>{SOFTWARE});
        // A file left byte for byte as it was passes whatever statuses the calls returned.
        if (after == mutated) {
            ++kept;
            continue;
        }
        ++changed;
        // Once the file has changed, the flush must not have reported a failure.
        EXPECT_EQ(flushed, ERROR_SUCCESS) << "written, yet a failure told";
        hive_h* reopened = hivex_open((folder / SOFTWARE).c_str(), 0);
        EXPECT_NE(reopened, nullptr) << "hivex cannot open what was written";
        if (reopened)
            hivex_close(reopened);
        // The expected dump comes from the mutated bytes saved under another name, because
        // reglookup reads a file.
        WriteBytes(source / "before", mutated);
        Lines expected = ReglookupDump(source / "before");
        // The values changed go, with reglookup's warnings about their data.
        auto about = [](const std::string& line, const std::string& value) {
            return line.starts_with(value) ||
                   (line.starts_with("WARN:") &&
                    line.find("'" + value.substr(0, value.size() - 1) + "'") != std::string::npos);
        };
        // Lines are dropped only for calls that succeeded; a failed call must have left its value
        // in place.
        std::erase_if(expected, [&](const std::string& line) {
            return (deleted == ERROR_SUCCESS && about(line, worm)) ||
                   (set == ERROR_SUCCESS && about(line, oldStartPage));
        });
        // Only a successful set brings a new line; a deletion adds none.
        if (set == ERROR_SUCCESS)
            expected.insert(oldStartPage + "SZ,about:blank");
        EXPECT_EQ(ReglookupDump(folder / SOFTWARE), expected);
    }
    // The split is printed for the log and is not asserted.
    std::printf("[ counts   ] 200 mutated hives: %d left byte for byte, %d changed exactly\n", kept, changed);
}

TEST(NtHiveTest, KeepsOwnerGroupAndMode)
{
    HiveFolder folder;
    BuildHive(folder / SOFTWARE, InfectedSoftware());
    // Only root may give the file another owner; otherwise the test user's own owner and group are
    // compared.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((folder / SOFTWARE).c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(::chmod((folder / SOFTWARE).c_str(), 0640), 0);
    struct stat old, now;
    ASSERT_EQ(::stat((folder / SOFTWARE).c_str(), &old), 0);

    ASSERT_EQ(Delete(folder.fd(), RUN, "MSKernel32"), ERROR_SUCCESS);

    ASSERT_EQ(::stat((folder / SOFTWARE).c_str(), &now), 0);
    // A new inode shows the file was replaced, so owner, group and mode had to be carried onto the
    // new one.
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_uid, old.st_uid);
    EXPECT_EQ(now.st_gid, old.st_gid);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    EXPECT_EQ(now.st_mode & 07777, 0640u);
}

TEST(NtHiveTest, AFileReplacedWhileInHandIsNotOverwritten)
{
    HiveFolder folder;
    BuildHive(folder / SOFTWARE, InfectedSoftware());
    BuildHive(folder / "other", {{RUN, {{"MSKernel32", hive_t_REG_SZ, Utf16(u"other")}}}});
    const std::string other = ReadBytes(folder / "other");
    // Just before the rename, the hook moves another hive onto SOFTWARE, so the file in hand is no
    // longer the one at that name.
    detail::SetBeforeRenameHook([&] { fs::rename(folder / "other", folder / SOFTWARE); });

    EXPECT_EQ(Delete(folder.fd(), RUN, "MSKernel32"), ERROR_FILE_INVALID);

    // Cleared before the checks, so no later call runs the hook.
    detail::SetBeforeRenameHook(nullptr);
    EXPECT_TRUE(ReadBytes(folder / SOFTWARE) == other) << "the bytes changed";
    // Only SOFTWARE remains: other was moved onto it, and no temporary file was left.
    EXPECT_EQ(folder.Names(), std::set<std::string>{SOFTWARE});
}

TEST(NtHiveTest, AFolderThatMayNotBeWrittenRefusesTheChange)
{
    HiveFolder folder;
    BuildHive(folder / SOFTWARE, InfectedSoftware());
    const std::string before = ReadBytes(folder / SOFTWARE);
    // Mode 0555 lets the folder be read but not written.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);

    // Root ignores permission bits, so the call runs unprivileged. The body returns 0 only when it
    // gets ERROR_ACCESS_DENIED.
    int status = RunUnprivileged([&] { return Delete(folder.fd(), RUN, "MSKernel32") == ERROR_ACCESS_DENIED ? 0 : 1; });

    // Write access is restored before the checks, so the folder can still be removed when a check
    // fails.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ReadBytes(folder / SOFTWARE) == before) << "the bytes changed";
    EXPECT_EQ(folder.Names(), std::set<std::string>{SOFTWARE});
}

// Runs body in a child process of a mount namespace of its own, with a
// read-only file system holding the hive mounted on the folder; the status
// it returns, or -1 with `skip` saying why when that cannot be had here.
LONG OnReadOnlyFileSystem(const HiveFolder& folder, const std::function<LONG(int)>& body, std::string& skip)
{
    // The pipe carries the child's LONG result back to the parent.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        LONG result = -1;
        // Making every mount private keeps the tmpfs inside the child's namespace, so the parent's
        // folder stays as it was.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=4m") == 0) {
            BuildHive(folder / SOFTWARE, InfectedSoftware());
            // The hive is built while the tmpfs is writable, then the file system is remounted
            // read-only under it.
            if (::mount(nullptr, folder.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
                // The body gets a fresh descriptor of the mounted folder, because the folder's own
                // descriptor still refers to the directory under the mount.
                int fd = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY);
                result = body(fd);
            }
        }
        (void)!::write(pipeFds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    LONG result = -1;
    // A short read, such as when the child died before writing, counts as -1.
    if (::read(pipeFds[0], &result, sizeof result) != sizeof result)
        result = -1;
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    if (result == -1)
        skip = "no mount namespace with a read-only tmpfs can be made here";
    return result;
}

TEST(NtHiveTest, AReadOnlyFileSystemIsWriteProtected)
{
    HiveFolder folder;
    std::string skip;
    LONG status = OnReadOnlyFileSystem(
        folder, [](int f) { return Delete(f, RUN, "MSKernel32"); }, skip);
    // -1 means the read-only setup could not be made here, so the test is skipped rather than
    // failed.
    if (status == -1)
        GTEST_SKIP() << skip;
    EXPECT_EQ(status, ERROR_WRITE_PROTECT);
}

}  // namespace
