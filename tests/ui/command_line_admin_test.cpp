// What a system administrator reaches for in `orvane scan`: a quarantine and
// `orvane restore`, a log, exclusions, a file list, a quiet end when the
// reader of the report goes away, and usage errors that say what to do.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

// Counted in the output to show that several listed paths give one summary, not one per path.
const char* const SUMMARY_HEADER = "----------- SCAN SUMMARY -----------";

// An infected file longer than the signature's 256-byte window.
std::string LongInfectedBytes(const std::string& tail)
{
    // 8 signature bytes plus 248 zeros fill exactly 256 bytes, so the tail starts past the window;
    // tests check that such files come back byte for byte.
    return InfectedBytes() + std::string(248, '\0') + tail;
}

// One JSON object per line; nlohmann::json::parse throws on a line that is not JSON, an empty one
// included, which fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Keeps the lines whose "event" field equals event, in output order.
std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& lines, const std::string& event)
{
    std::vector<nlohmann::json> events;
    for (const nlohmann::json& line : lines)
        if (line["event"] == event)
            events.push_back(line);
    return events;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Steps on by one character, so overlapping hits count: "aaa" holds "aa" twice.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A file with its folders, made as needed.
void Plant(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    WriteWholeFile(path, bytes);
}

mode_t ModeOf(const fs::path& path)
{
    // lstat reports a link itself rather than its target; info starts zeroed, so a path that
    // cannot be read gives 0.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    // 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file-type
    // bits.
    return info.st_mode & 07777;
}

std::vector<fs::path> QuarantinedFiles(const fs::path& quarantine)
{
    std::vector<fs::path> files;
    // Lists only the quarantine's top level, leaving out the manifest.
    for (const fs::directory_entry& entry : fs::directory_iterator(quarantine))
        if (entry.path().filename() != "manifest.jsonl")
            files.push_back(entry.path());
    return files;
}

// ---------------------------------------------------------------------------
// Usage errors: each says what is wrong and what to do instead, exits 2 and
// makes nothing.

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;  // FOLDER stands for a folder the case lays out
    // nullptr leaves the folder empty.
    void (*layOut)(const fs::path& folder);
    std::string err;  // the whole of standard error, FOLDER replaced
};

// Lets GoogleTest print a case by its name in failure messages.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Replaced(std::string text, const std::string& folder)
{
    // 6 is the length of "FOLDER"; every occurrence is replaced.
    for (std::size_t at; (at = text.find("FOLDER")) != std::string::npos;)
        text.replace(at, 6, folder);
    return text;
}

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, SaysWhatToDoAndMakesNothing)
{
    const UsageCase& c = GetParam();
    // home is passed to RunProgram and must still be empty afterwards; work holds the case's
    // folder, so nothing may appear beside it.
    TempFolder home;
    TempFolder work;
    fs::path folder = work.Path() / "volume";
    fs::create_directory(folder);
    if (c.layOut)
        c.layOut(folder);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(Replaced(argument, folder.string()));

    ProgramResult result = RunProgram(arguments, home.Path());

    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Replaced(c.err, folder.string()));
    EXPECT_TRUE(home.IsEmpty());
    // work/q is where the MoveWhileOnlyReporting case's FOLDER/../q points, so a quarantine made
    // before that usage error would show here.
    EXPECT_FALSE(fs::exists(work.Path() / "q")) << "a quarantine was made";
}

void LayOutWindowsVolume(const fs::path& folder)
{
    // Windows/System32 with no config files: the errors recognise a Windows layout in it, yet
    // --windows still finds no installation.
    fs::create_directories(folder / "Windows" / "System32");
}

void LayOutWinePrefix(const fs::path& folder)
{
    fs::create_directories(folder / "dosdevices");
    // Only the header line; together with dosdevices this is what the --windows error recognises
    // as a Wine prefix.
    WriteWholeFile(folder / "system.reg", "WINE REGISTRY Version 2\n");
}

// Each case is named by its name field; its expected error is the whole of standard error once
// FOLDER is replaced in both the arguments and the text.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrorTest,
    testing::Values(
        UsageCase{"DashAlone",
                  {"scan", "-"},
                  nullptr,
                  "orvane: '-' is not a path: to read the paths to scan from standard input, use --file-list -\n"
                  "Try 'orvane scan --help'.\n"},
        UsageCase{"WindowsWithoutFolder",
                  {"--windows"},
                  nullptr,
                  "orvane: --windows needs a directory: the system volume of an offline Windows installation\n"
                  "Try 'orvane --help'.\n"},
        UsageCase{"MoveWithoutFolder",
                  {"scan", "--move"},
                  nullptr,
                  "orvane: --move needs a directory\nTry 'orvane scan --help'.\n"},
        UsageCase{
            "LogWithoutFile", {"scan", "--log="}, nullptr, "orvane: --log needs a file\nTry 'orvane scan --help'.\n"},
        UsageCase{"ExcludeWithoutPattern",
                  {"scan", "--exclude-dir"},
                  nullptr,
                  "orvane: --exclude-dir needs a pattern\nTry 'orvane scan --help'.\n"},
        UsageCase{"FileListWithoutFile",
                  {"scan", "--file-list"},
                  nullptr,
                  "orvane: --file-list needs a file ('-' for standard input)\nTry 'orvane scan --help'.\n"},
        UsageCase{"NullWithoutFileList",
                  {"scan", "-0", "FOLDER"},
                  nullptr,
                  "orvane: --null needs --file-list: it tells how the list's paths are separated\n"
                  "Try 'orvane scan --help'.\n"},
        UsageCase{"MoveWhileOnlyReporting",
                  {"scan", "--report-only", "--move", "FOLDER/../q", "FOLDER"},
                  nullptr,
                  "orvane: --move and --report-only cannot go together: --report-only changes nothing\n"
                  "Try 'orvane scan --help'.\n"},
        UsageCase{"FileListThatIsNotThere",
                  {"scan", "--file-list", "FOLDER/missing"},
                  nullptr,
                  "orvane: cannot read the file list 'FOLDER/missing': No such file or directory\n"
                  "Try 'orvane scan --help'.\n"},
        UsageCase{"WindowsFolderItself",
                  {"scan", "--windows", "FOLDER/Windows"},
                  LayOutWindowsVolume,
                  "orvane: 'FOLDER/Windows' holds no Windows installation: no WINDOWS or WINNT folder with "
                  "System32\\config\\SOFTWARE or SYSTEM.DAT;\n"
                  "it is the Windows folder itself: try --windows 'FOLDER', the volume that holds it\n"
                  "Try 'orvane scan --help'.\n"},
        UsageCase{"WindowsVolumeAsMachine",
                  {"scan", "--machine", "FOLDER"},
                  LayOutWindowsVolume,
                  "orvane: 'FOLDER' is not a Windows machine: it needs to be a folder, not a link, with a dosdevices "
                  "folder and a system.reg file;\n"
                  "it holds an offline Windows installation: try --windows 'FOLDER'\n"
                  "Try 'orvane scan --help'.\n"},
        UsageCase{"PrefixAsWindows",
                  {"scan", "--windows", "FOLDER"},
                  LayOutWinePrefix,
                  "orvane: 'FOLDER' holds no Windows installation: no WINDOWS or WINNT folder with "
                  "System32\\config\\SOFTWARE or SYSTEM.DAT;\n"
                  "it is a Wine prefix: try --machine 'FOLDER'\n"
                  "Try 'orvane scan --help'.\n"}),
    [](const testing::TestParamInfo<UsageCase>& run) { return std::string(run.param.name); });

// ---------------------------------------------------------------------------
// A reader that goes away, as `| head` does: the scan stops before it changes
// more than it told, quietly, with the status a shell gives SIGPIPE.

TEST(CommandLine, AClosedPipeEndsTheScanQuietlyWith141)
{
    // Three infected files and the worm's run key give the scan more to change than it could
    // report to a reader that has gone.
    TempFolder home;
    TempMachine machine{"winxp"};
    for (const char* name : {"b1.vbs", "b2.vbs", "b3.vbs"})
        machine.WriteFile(name, InfectedBytes());
    machine.AddSystemRegKeys(WORM_RUN_SECTION);

    // Given the sinks CLOSED_PIPE and READ in that order; result.err is then checked to be empty,
    // so the end must be quiet.
    ProgramResult result =
        RunProgram({"scan", "--machine", machine.Root().string()}, home.Path(), {Sink::CLOSED_PIPE, Sink::READ});

    // 141 is 128 plus 13, SIGPIPE's number, as a shell reports a process ended by that signal.
    EXPECT_EQ(result.status, 141);
    EXPECT_EQ(result.err, "");
    // b2, b3 and the run key still being there show that the scan stopped before changing them.
    EXPECT_TRUE(fs::exists(machine.DriveC() / "b2.vbs")) << "the scan went on after the failure";
    EXPECT_TRUE(fs::exists(machine.DriveC() / "b3.vbs")) << "the scan went on after the failure";
    EXPECT_NE(machine.SystemReg().find("MSKernel32"), std::string::npos) << "the registry was changed";
}

// ---------------------------------------------------------------------------
// The quarantine: moved in without its executable bits and recorded, put
// back as it was, never over what now stands there nor through a link.

TEST(CommandLine, MovesToQuarantineAndRestoresAsItWas)
{
    TempFolder home;
    fs::path tree = home.Path() / "tree";
    fs::path quarantine = home.Path() / "quarantine";
    Plant(tree / "sub" / "love.vbs", LongInfectedBytes("more bytes"));
    // 0754 carries executable bits, so the quarantine must drop them and the restore must bring
    // the exact mode back.
    fs::permissions(tree / "sub" / "love.vbs", static_cast<fs::perms>(0754));
    Plant(tree / "letter.vbs", InfectedBytes());

    // --json makes every report line a JSON object, read back below.
    ProgramResult moved = RunProgram({"scan", "--json", "--move", quarantine.string(), tree.string()}, home.Path());

    // Exit status 1 means infected files were found.
    ASSERT_EQ(moved.status, 1) << moved.out << moved.err;
    std::vector<nlohmann::json> lines = JsonLines(moved.out);
    std::vector<nlohmann::json> events = Events(lines, "moved");
    ASSERT_EQ(events.size(), 2u) << moved.out;
    // The last JSON line is the summary.
    EXPECT_EQ(lines.back()["moved"], 2);
    EXPECT_EQ(lines.back()["deleted"], 0);
    EXPECT_EQ(lines.back()["verdict"], "Infected files were found and moved to quarantine.");
    EXPECT_FALSE(fs::exists(tree / "sub" / "love.vbs"));
    EXPECT_EQ(ModeOf(quarantine), 0700u);
    std::vector<fs::path> files = QuarantinedFiles(quarantine);
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& file : files)
        EXPECT_EQ(ModeOf(file) & 0111, 0u) << file << " kept an executable bit";
    std::string manifest = ReadWholeFile(quarantine / "manifest.jsonl");
    // Each file gets a moving record before it is moved and a moved record after, so two files
    // give two of each.
    EXPECT_EQ(Count(manifest, "\"state\":\"moving\""), 2u) << manifest;
    EXPECT_EQ(Count(manifest, "\"state\":\"moved\""), 2u) << manifest;
    // Only the first record is checked for the full set of fields.
    nlohmann::json record = JsonLines(manifest)[0];
    for (const char* key : {"name", "path", "detection", "size", "sha256", "mode", "uid", "gid", "time", "state"})
        EXPECT_TRUE(record.contains(key)) << key << " missing in " << manifest;

    // Something now stands where letter.vbs was: it stays, and so does the
    // quarantined file.
    Plant(tree / "letter.vbs", "a new letter");
    // letter.vbs is occupied by a new file, so only love.vbs can come back.
    ProgramResult restored = RunProgram({"restore", quarantine.string()}, home.Path());

    // One refused restore makes the run exit 2, even though the other file is still restored.
    EXPECT_EQ(restored.status, 2) << restored.out << restored.err;
    EXPECT_EQ(restored.err, (tree / "letter.vbs").string() + ": not restored: something else stands there now\n");
    EXPECT_EQ(restored.out, (tree / "sub" / "love.vbs").string() + ": Restored\nRestored: 1\n");
    EXPECT_EQ(ReadWholeFile(tree / "sub" / "love.vbs"), LongInfectedBytes("more bytes"));
    // Mode 0754 comes back, executable bits included.
    EXPECT_EQ(ModeOf(tree / "sub" / "love.vbs"), 0754u);
    EXPECT_EQ(ReadWholeFile(tree / "letter.vbs"), "a new letter");
    EXPECT_EQ(QuarantinedFiles(quarantine).size(), 1u);
    // The manifest marks one file restored; the refused one stays in quarantine.
    EXPECT_EQ(Count(ReadWholeFile(quarantine / "manifest.jsonl"), "\"state\":\"restored\""), 1u);

    // Its folder is now a link elsewhere: refused, nothing written there.
    fs::remove(tree / "letter.vbs");
    // The tree moves to elsewhere and a symlink takes its place, so restoring letter.vbs would
    // mean writing through a link.
    fs::rename(tree, home.Path() / "elsewhere");
    fs::create_directory_symlink(home.Path() / "elsewhere", tree);
    restored = RunProgram({"restore", quarantine.string()}, home.Path());

    EXPECT_EQ(restored.status, 2);
    EXPECT_NE(restored.err.find("is a symbolic link or no folder"), std::string::npos) << restored.err;
    // Nothing may be written at the link's target.
    EXPECT_FALSE(fs::exists(home.Path() / "elsewhere" / "letter.vbs"));
    EXPECT_EQ(QuarantinedFiles(quarantine).size(), 1u);
}

// On a machine, a file that cannot leave its folder now is removed as a
// deletion is: its deletion is deferred to the next start, and nothing is
// quarantined.
TEST(CommandLine, ADeferralStaysADeferralWithMove)
{
    TempFolder home;
    TempMachine machine{"winxp"};
    machine.WriteFile("locked/love.vbs", InfectedBytes());
    // With owner write removed from locked, love.vbs cannot be removed from it while file
    // permissions apply.
    fs::permissions(machine.DriveC() / "locked", fs::perms::owner_write, fs::perm_options::remove);
    machine.WriteFile("free.vbs", InfectedBytes());
    fs::path quarantine = home.Path() / "quarantine";

    ProgramResult result =
        RunProgram({"scan", "--machine", machine.Root().string(), "--move", quarantine.string()}, home.Path());

    EXPECT_EQ(result.status, 1) << result.out << result.err;
    for (const char* line : {"C:\\locked\\love.vbs: Deleted\n", "C:\\free.vbs: Moved to quarantine as ",
                             "Moved to quarantine: 1 (", "Deferred to the next start: 1\n"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    // The deferral is recorded in the machine's system.reg under PendingFileRenameOperations.
    EXPECT_NE(machine.SystemReg().find("PendingFileRenameOperations"), std::string::npos);
    // Deferred, so the file is still on disk after the scan, and only free.vbs is in the
    // quarantine.
    EXPECT_TRUE(fs::exists(machine.DriveC() / "locked" / "love.vbs"));
    EXPECT_EQ(QuarantinedFiles(quarantine).size(), 1u);
}

// A quarantine inside the folder scanned is left out of the sweep: what it
// holds is never moved again.
TEST(CommandLine, LeavesTheQuarantineOutOfTheSweep)
{
    TempFolder home;
    fs::path tree = home.Path() / "tree";
    Plant(tree / "love.vbs", InfectedBytes());
    Plant(tree / "letter.txt", "clean");  // so the second scan has a file to examine
    // The quarantine sits inside the tree that both runs scan.
    fs::path quarantine = tree / "quarantine";

    ProgramResult first = RunProgram({"scan", "--move", quarantine.string(), tree.string()}, home.Path());
    ProgramResult second = RunProgram({"scan", "--move", quarantine.string(), tree.string()}, home.Path());

    EXPECT_EQ(first.status, 1) << first.out << first.err;
    // The second run finds nothing to act on and exits 0; the quarantine folder is its one
    // exclusion.
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("\nExcluded: 1\n"), std::string::npos) << second.out;
    EXPECT_EQ(QuarantinedFiles(quarantine).size(), 1u);
    // Still one moved record: the quarantined file was not taken in again.
    EXPECT_EQ(Count(ReadWholeFile(quarantine / "manifest.jsonl"), "\"state\":\"moved\""), 1u);
}

// The manifest names each file byte for byte, as the JSON output does:
// Python's os.fsencode gives the name's bytes back.
TEST(CommandLine, TheManifestKeepsANameThatIsNotUtf8)
{
    TempFolder home;
    fs::path tree = home.Path() / "tree";
    // \xe9 alone is not valid UTF-8 and \x01 is a control character, so the name cannot be stored
    // as plain UTF-8 text.
    fs::path file = tree / "caf\xe9\x01.vbs";
    Plant(file, InfectedBytes());
    fs::path quarantine = home.Path() / "quarantine";

    ProgramResult moved = RunProgram({"scan", "--move", quarantine.string(), tree.string()}, home.Path());
    ASSERT_EQ(moved.status, 1) << moved.out << moved.err;
    // Python reads the first manifest record and prints the bytes of its path as hex through
    // os.fsencode.
    ProgramResult read = RunTool({"python3", "-c",
                                  "import json, os, sys\n"
                                  "record = json.loads(open(sys.argv[1], 'rb').readline())\n"
                                  "sys.stdout.write(os.fsencode(record['path']).hex())\n",
                                  (quarantine / "manifest.jsonl").string()});

    std::string bytes = file.string();
    std::string hex;
    // Every byte of the full path as two lower-case hex digits: 0xe9 gives "e9" and 0x01 gives
    // "01", matching the Python side's bytes.hex().
    for (unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    EXPECT_EQ(read.out, hex) << read.err;
    ProgramResult restored = RunProgram({"restore", quarantine.string()}, home.Path());
    EXPECT_EQ(restored.status, 0) << restored.err;
    // Restoring by that recorded name must recreate the very same file.
    EXPECT_EQ(ReadWholeFile(file), InfectedBytes());
}

// A tmpfs mounted for the test holds the quarantine: the file is copied,
// synced and then removed, and comes back across file systems too, with its
// owner and mode, into a folder its owner can write in.
TEST(CommandLine, MovesAndRestoresAcrossFileSystems)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempFolder home;
    fs::path mount = home.Path() / "other-file-system";
    fs::create_directory(mount);
    // A 1 MiB tmpfs puts the quarantine on another file system, where a rename cannot move the
    // file.
    if (::mount("orvane-test", mount.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Detaches the mount however the test leaves, a failed ASSERT included; MNT_DETACH does not
    // wait for open files.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mount};
    fs::path file = home.Path() / "tree" / "love.vbs";
    // 8 + 248 + 100000 = 100256 bytes: a copy of some size that still fits in 1 MiB.
    Plant(file, LongInfectedBytes(std::string(100000, 'x')));
    // The file belongs to uid and gid 65534, not to root who runs the test, so the restore must
    // put back the owner as well as the bytes.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    // The parent folder is opened to everyone, so the file's owner can write in it.
    fs::permissions(file.parent_path(), fs::perms::all);
    // 0604: read and write for the owner, read for others.
    fs::permissions(file, static_cast<fs::perms>(0604));
    fs::path quarantine = mount / "quarantine";

    ProgramResult moved = RunProgram({"scan", "--move", quarantine.string(), file.string()}, home.Path());

    ASSERT_EQ(moved.status, 1) << moved.out << moved.err;
    EXPECT_NE(moved.out.find(file.string() + ": Moved to quarantine as "), std::string::npos) << moved.out;
    EXPECT_FALSE(fs::exists(file));
    std::vector<fs::path> files = QuarantinedFiles(quarantine);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadWholeFile(files[0]), LongInfectedBytes(std::string(100000, 'x')));

    ProgramResult restored = RunProgram({"restore", quarantine.string()}, home.Path());

    EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(ReadWholeFile(file), LongInfectedBytes(std::string(100000, 'x')));
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_TRUE(QuarantinedFiles(quarantine).empty());
}

// ---------------------------------------------------------------------------
// The log: the report as on screen after a line naming the time, the version
// and the target, appended; never written through a link.

TEST(CommandLine, TheLogHoldsTheReport)
{
    TempFolder home;
    fs::path tree = home.Path() / "tree";
    Plant(tree / "love.vbs", InfectedBytes());
    Plant(tree / "letter.txt", "dear friend");
    fs::path log = home.Path() / "scan.log";
    // This line must survive: the log is appended to.
    WriteWholeFile(log, "an earlier line\n");

    ProgramResult result = RunProgram({"scan", "--log", log.string(), tree.string()}, home.Path());

    ASSERT_EQ(result.status, 1) << result.err;
    std::string text = ReadWholeFile(log);
    ASSERT_TRUE(text.starts_with("an earlier line\n")) << text;
    text.erase(0, std::strlen("an earlier line\n"));
    // This run's first log line ends at its first newline; the report follows.
    std::size_t headEnd = text.find('\n') + 1;
    std::string head = text.substr(0, headEnd);
    // Date, time with its UTC offset, the program's name and version, then "scan of" and the
    // tree's path.
    EXPECT_TRUE(std::regex_match(
        head,
        std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [-+]\d{4} orvane 1\.0\.0\.1 scan of )" + tree.string() + "\n")))
        << head;
    // After that line, the log holds exactly what went to standard output.
    EXPECT_EQ(text.substr(headEnd), result.out);

    fs::path target = home.Path() / "not-a-log";
    // The link points at a file that does not exist yet, so following it would create that file.
    fs::create_symlink(target, home.Path() / "link.log");
    result = RunProgram({"scan", "--log", (home.Path() / "link.log").string(), tree.string()}, home.Path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "orvane: cannot write the log '" + (home.Path() / "link.log").string() +
                              "': is a symbolic link\nTry 'orvane scan --help'.\n");
    EXPECT_FALSE(fs::exists(target));
}

// ---------------------------------------------------------------------------
// Exclusions by name and by path: what is left out is not opened (an
// unreadable folder left out is no failure), counted, and listed in JSON.

TEST(CommandLine, ExcludesByNameAndByPathWithoutOpening)
{
    TempFolder home;
    fs::path tree = home.Path() / "tree";
    Plant(tree / "samples" / "a.vbs", InfectedBytes());
    // samples is made unreadable, so opening it would be a failure; excluded by name, it must
    // never be opened.
    fs::permissions(tree / "samples", fs::perms::none);
    Plant(tree / "keep" / "b.vbs", InfectedBytes());
    Plant(tree / "keep" / "deep" / "c.vbs", InfectedBytes());
    Plant(tree / "d.vbs", InfectedBytes());
    Plant(tree / "e.vbs", InfectedBytes());

    ProgramResult result = RunProgram({"scan", "--report-only", "--json", "--exclude-dir", "samp*", "--exclude",
                                       "*/keep/deep/*.vbs", "--exclude", "e.*", tree.string()},
                                      home.Path());
    // Permissions are restored so the temporary folder can be removed.
    fs::permissions(tree / "samples", fs::perms::owner_all);

    EXPECT_EQ(result.status, 1) << result.out << result.err;
    std::vector<nlohmann::json> lines = JsonLines(result.out);
    std::vector<std::string> found, excluded;
    for (const nlohmann::json& event : Events(lines, "found"))
        found.push_back(event["linux_path"]);
    // Folder events get a trailing slash so they compare apart from files.
    for (const nlohmann::json& event : Events(lines, "excluded"))
        excluded.push_back(event["linux_path"].get<std::string>() + (event["folder"] ? "/" : ""));
    std::sort(found.begin(), found.end());
    std::sort(excluded.begin(), excluded.end());
    EXPECT_EQ(found, (std::vector<std::string>{(tree / "d.vbs").string(), (tree / "keep" / "b.vbs").string()}));
    EXPECT_EQ(excluded,
              (std::vector<std::string>{(tree / "e.vbs").string(), (tree / "keep" / "deep" / "c.vbs").string(),
                                        (tree / "samples").string() + "/"}));
    // No not-examined event: the unreadable folder was never tried.
    EXPECT_TRUE(Events(lines, "not-examined").empty()) << result.out;
    EXPECT_EQ(lines.back()["excluded"], 3);

    // The plain text report counts exclusions too.
    result = RunProgram({"scan", "--report-only", "--exclude", "e.*", tree.string()}, home.Path());
    EXPECT_NE(result.out.find("\nExcluded: 1\n"), std::string::npos) << result.out;
}

// ---------------------------------------------------------------------------
// A file list by lines, by NUL and on standard input: one scan, one summary.

struct FileListCase {
    const char* name;
    // The command string handed to sh -c.
    const char* shell;  // run with $1 the program, $2 the tree
    // An empty string means the list came from standard input.
    const char* list;   // how the summary names the list, after the tree's path
};

void PrintTo(const FileListCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileListTest : public testing::TestWithParam<FileListCase> {};

TEST_P(FileListTest, ScansEveryPathListedInOneScan)
{
    TempFolder home;
    fs::path tree = home.Path() / "tree";
    Plant(tree / "one.vbs", InfectedBytes());
    // A name holding a newline can only be listed in the NUL-separated list.
    Plant(tree / "two\nlines.vbs", InfectedBytes());
    Plant(tree / "sub" / "three.vbs", InfectedBytes());
    Plant(tree / "clean.txt", "clean");
    // The line list holds one.vbs, the folder sub, an empty line and clean.txt: three paths, since
    // the empty line does not count, and three files examined (one.vbs, sub/three.vbs, clean.txt).
    Plant(tree / "list",
          (tree / "one.vbs").string() + "\n" + (tree / "sub").string() + "\n\n" + (tree / "clean.txt").string() + "\n");
    // The NUL list holds one.vbs, the newline name and sub: again three paths and three files
    // examined.
    Plant(tree / "list0", (tree / "one.vbs").string() + '\0' + (tree / "two\nlines.vbs").string() + '\0' +
                              (tree / "sub").string() + '\0');

    // sh -c runs the case's command with "sh" as $0, the program as $1 and the tree as $2.
    ProgramResult result = RunTool({"sh", "-c", GetParam().shell, "sh", ORVANE_PROGRAM, tree.string()});

    EXPECT_EQ(result.status, 1) << result.out << result.err;
    // One summary for the whole list.
    EXPECT_EQ(Count(result.out, SUMMARY_HEADER), 1u) << result.out;
    EXPECT_NE(result.out.find((tree / "one.vbs").string() + ": VBS.LoveLetter.A FOUND\n"), std::string::npos);
    EXPECT_NE(result.out.find((tree / "sub" / "three.vbs").string() + ": VBS.LoveLetter.A FOUND\n"), std::string::npos);
    EXPECT_NE(result.out.find("Files examined: 3\n"), std::string::npos) << result.out;
    std::string list = GetParam().list;
    EXPECT_EQ(SummaryField(result.out, "Scanned"),
              "3 paths from " + (list.empty() ? "standard input" : tree.string() + list));
}

// Lines and Nul read named files; StandardInput, Pipe and LastLineUnended feed the line list on
// standard input, the last with its final newline cut by head -c -1, so its last path has no line
// end.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, FileListTest,
    testing::Values(FileListCase{"Lines", "\"$1\" scan --report-only --quiet --file-list \"$2/list\"", "/list"},
                    FileListCase{"Nul", "\"$1\" scan --report-only --quiet -0 --file-list=\"$2/list0\"", "/list0"},
                    FileListCase{"StandardInput", "\"$1\" scan --report-only --quiet --file-list - < \"$2/list\"", ""},
                    FileListCase{"Pipe", "cat \"$2/list\" | \"$1\" scan --report-only --quiet --file-list -", ""},
                    FileListCase{"LastLineUnended",
                                 "head -c -1 \"$2/list\" | \"$1\" scan --report-only --quiet --file-list -", ""}),
    [](const testing::TestParamInfo<FileListCase>& run) { return std::string(run.param.name); });

}  // namespace
