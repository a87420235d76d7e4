// `orvane` run from the command line: the built program in its own process
// on temporary machines, as a script or a person at a terminal runs it.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

const char* const SUMMARY_HEADER = "----------- SCAN SUMMARY -----------";

// Splits on '\n' with getline, so a final newline adds no empty element and empty text gives an
// empty vector, while "a\n\nb" gives three lines with an empty one in the middle.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every file, folder and link below root with its kind, mode and content.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // lstat rather than stat, so a link records its own mode and not that of its target.
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        // st_mode holds both the file type bits and the permission bits, so a change of either
        // makes two snapshots differ.
        std::string state = std::to_string(status.st_mode);
        if (entry.is_symlink())
            state += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            state += " " + ReadWholeFile(entry.path());
        // Keys are relative to root so that two snapshots of the same root compare by map
        // equality; the iterator does not follow directory links by default, so a link is recorded
        // as its target path and not as the target's contents.
        entries[fs::relative(entry.path(), root).string()] = state;
    }
    return entries;
}

// ---------------------------------------------------------------------------
// Runs without a machine: usage, version and refused arguments.

struct ArgumentsCase {
    // Used as the gtest name of the run by the lambda at the end of the instantiation, so it must
    // be unique and made of letters only.
    const char* name;
    std::vector<std::string> arguments;  // "MISSING" and "EMPTY" stand for folders of the test
    // Expected exit status; 0 marks a success and selects which stream must be entirely empty.
    int exitStatus;
    std::string out;  // what standard output holds; the whole of it for an error
    std::string err;  // what standard error holds; the whole of it for a success
};

// Empty fixture; it exists only to carry ArgumentsCase parameters.
class ArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

// Each one works without a display, refuses clearly, and creates nothing:
// neither the folder named nor a default machine in the home folder.
TEST_P(ArgumentsTest, AnswersAndCreatesNothing)
{
    const ArgumentsCase& c = GetParam();
    // A fresh empty home folder given to the program; it must still be empty at the end, which
    // shows no default machine was created there.
    TempFolder home;
    TempFolder folders;
    // Never created: the test checks afterwards that the program did not make it.
    fs::path missing = folders.Path() / "no-such-machine";
    // Exists but holds nothing, so it is a folder that is no machine; it must stay empty.
    fs::path empty = folders.Path() / "not-a-machine";
    fs::create_directory(empty);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument == "MISSING" ? missing.string() : argument == "EMPTY" ? empty.string() : argument);

    ProgramResult result = RunProgram(arguments, home.Path());

    EXPECT_EQ(result.status, c.exitStatus) << result.err;
    // A substring search, and find of an empty string returns 0, so an empty c.out or c.err always
    // passes and only the whole-stream checks below constrain that side.
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    // A success must write nothing to standard error and a failure nothing to standard output,
    // which is why the case fields say "the whole of it".
    if (c.exitStatus == 0)
        EXPECT_EQ(result.err, "");
    else
        EXPECT_EQ(result.out, "");
    EXPECT_TRUE(home.IsEmpty());
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(empty));
}

// Exit status 0 is for help and version, 2 for refused arguments and machines, and 1 for the run
// with no arguments and no display; expected texts are substrings, so a case may give only the
// start or the middle of a message.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ArgumentsTest,
    testing::Values(
        ArgumentsCase{"Help", {"--help"}, 0, "Usage: orvane ", ""},
        ArgumentsCase{"Version", {"--version"}, 0, "orvane 1.0.0.1\n", ""},
        ArgumentsCase{"ScanHelp", {"scan", "--help"}, 0, "Usage: orvane scan [OPTION]...", ""},
        ArgumentsCase{"ScanHelpNamesShortOptions", {"scan", "-h"}, 0, "  -q, --quiet ", ""},
        ArgumentsCase{"UnknownOption",
                      {"scan", "--frobnicate"},
                      2,
                      "",
                      "orvane: unknown option '--frobnicate' for scan\nTry 'orvane scan --help'.\n"},
        ArgumentsCase{"UnknownCommand", {"sweep"}, 2, "", "orvane: unknown command 'sweep'\nTry 'orvane --help'.\n"},
        ArgumentsCase{"MisspeltOption",
                      {"scan", "--mvoe", "q"},
                      2,
                      "",
                      "orvane: unknown option '--mvoe' for scan; did you mean '--move'?\nTry 'orvane scan --help'.\n"},
        ArgumentsCase{"MisspeltOptionWithItsValue",
                      {"scan", "--exlude-dir=x"},
                      2,
                      "",
                      "orvane: unknown option '--exlude-dir=x' for scan; did you mean '--exclude-dir'?\n"},
        ArgumentsCase{"MisspeltVersion",
                      {"--versoin"},
                      2,
                      "",
                      "orvane: unknown option '--versoin'; did you mean '--version'?\nTry 'orvane --help'.\n"},
        ArgumentsCase{"MisspeltCommand",
                      {"sacn"},
                      2,
                      "",
                      "orvane: unknown command 'sacn'; did you mean 'scan'?\nTry 'orvane --help'.\n"},
        ArgumentsCase{"MachineWithoutFolder",
                      {"scan", "--machine"},
                      2,
                      "",
                      "orvane: --machine needs a directory\nTry 'orvane scan --help'.\n"},
        ArgumentsCase{"NoArgumentsWithoutADisplay",
                      {},
                      1,
                      "",
                      std::string("cannot open a display. ") + "Run it from a desktop session or set DISPLAY " +
                          "(ORVANE_HEADLESS=1 runs it without one), or scan from this terminal with '" +
                          ORVANE_PROGRAM + " scan'.\n"},
        ArgumentsCase{"MissingMachine", {"scan", "--machine", "MISSING"}, 2, "", "is not a Windows machine"},
        ArgumentsCase{"FolderThatIsNoMachine", {"scan", "--machine=EMPTY"}, 2, "", "is not a Windows machine"}),
    [](const testing::TestParamInfo<ArgumentsCase>& run) { return std::string(run.param.name); });

// ---------------------------------------------------------------------------
// Scans of machines: each case runs as text on one machine and as JSON on
// its twin, and the JSON must carry what the text says.

struct ScanCase {
    const char* name;
    const char* kind;  // the Windows version of the machine
    // Called on each machine before it is scanned; the JSON test calls it on two machines, so it
    // must build the same state each time.
    void (*plant)(TempMachine& machine);
    std::vector<std::string> options;
    int exitStatus;
    // Each entry is searched together with a following "\n", and each search starts where the
    // previous entry was found.
    std::vector<std::string> lines;             // on standard output, in this order
    std::string err;                            // on standard error
    // Called once on the scanned machine after the run; in the JSON test only on the JSON twin.
    void (*check)(const TempMachine& machine);  // the machine afterwards
};

// gtest prints a parameter through this overload in test names and failure messages, instead of a
// byte dump of the struct with its function pointers.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

void PlantNothing(TempMachine&) {}

// WriteFile paths are relative to drive C, as DriveC() / "locked" below shows for the same names.
void PlantLoveVbs(TempMachine& machine)
{
    machine.WriteFile("love.vbs", InfectedBytes());
}

// Neither deletable nor deferrable on the Windows 95 family: its folder and
// the Windows folder that would hold wininit.ini are read-only.
void PlantLockedFile(TempMachine& machine)
{
    machine.WriteFile("locked/love.vbs", InfectedBytes());
    // Without owner write on the folder, the file inside cannot be unlinked.
    fs::permissions(machine.DriveC() / "locked", fs::perms::owner_write, fs::perm_options::remove);
    // Without owner write on the windows folder, wininit.ini cannot be created there;
    // CheckLockedFileKept checks it is still absent.
    fs::permissions(machine.DriveC() / "windows", fs::perms::owner_write, fs::perm_options::remove);
}

// On the NT family the same folder only defers the deletion.
void PlantReadOnlyFolder(TempMachine& machine)
{
    machine.WriteFile("locked/love.vbs", InfectedBytes());
    // Only the file's own folder is locked, so CheckDeferred looks for a pending rename in the
    // system registry instead.
    fs::permissions(machine.DriveC() / "locked", fs::perms::owner_write, fs::perm_options::remove);
}

void PlantUnreadableFolder(TempMachine& machine)
{
    machine.WriteFile("secret/love.vbs", InfectedBytes());
    // No permissions at all, so the folder can neither be listed nor entered; the case expects one
    // "not examined: access denied" line on standard error and exit 2.
    fs::permissions(machine.DriveC() / "secret", fs::perms::none);
}

// A clean file next to the infected one, the worm's run section, and a start page value, so the
// file sweep, the registry repair and the start page step all have something to report.
void PlantWormEverywhere(TempMachine& machine)
{
    machine.WriteFile("love.vbs", InfectedBytes());
    machine.WriteFile("docs/readme.txt", "nothing to see");
    machine.AddSystemRegKeys(WORM_RUN_SECTION);
    // The C++ literal yields doubled backslashes between the key names, as section headers are
    // written in the registry file; the start page value here is the one the WormInTheRegistry and
    // ReportOnly lines quote as "was" or held text.
    machine.AddSystemRegKeys(
        "\n[Software\\\\Microsoft\\\\Internet Explorer\\\\Main] 1700000000\n#time=1\n"
        "\"Start Page\"=\"https://www.debian.org/\"\n");
}

void CheckNothing(const TempMachine&) {}

void CheckLoveVbsGone(const TempMachine& machine)
{
    EXPECT_FALSE(fs::exists(machine.DriveC() / "love.vbs"));
}

// The infected bytes are unchanged and no wininit.ini was created to delete the file at the next
// start.
void CheckLockedFileKept(const TempMachine& machine)
{
    EXPECT_EQ(ReadWholeFile(machine.DriveC() / "locked/love.vbs"), InfectedBytes());
    EXPECT_FALSE(fs::exists(machine.DriveC() / "windows/wininit.ini"));
}

// A deferred deletion shows as a PendingFileRenameOperations entry in the system registry text.
void CheckDeferred(const TempMachine& machine)
{
    EXPECT_NE(machine.SystemReg().find("PendingFileRenameOperations"), std::string::npos);
}

// Both the file and the worm's MSKernel32 value survive, which the ReportOnly case reports as
// present.
void CheckWormKept(const TempMachine& machine)
{
    EXPECT_EQ(ReadWholeFile(machine.DriveC() / "love.vbs"), InfectedBytes());
    EXPECT_NE(machine.SystemReg().find("MSKernel32"), std::string::npos);
}

// A text run as the events of the JSON output: the rows, what was not
// examined, and the summary's figures.
struct Events {
    // Non-empty standard output lines before the summary header, in order, such as "C:\love.vbs:
    // Deleted".
    std::vector<std::string> rows;
    // Every line of standard error, in order.
    std::vector<std::string> notExamined;
    // Keyed by JSON summary field name, each holding the text that follows the label, plus verdict
    // and exit_status.
    std::map<std::string, std::string> summary;
};

// Maps the label before ": " on a summary line to its JSON summary field; lines with other labels
// are not collected.
const std::map<std::string, std::string> SUMMARY_FIELDS = {
    {"Machine", "machine"},
    {"Files examined", "files_examined"},
    {"Infected files", "infected"},
    {"Deleted at once", "deleted"},
    {"Deferred to the next start", "deferred"},
    {"Not deleted", "not_deleted"},
    {"Not examined", "not_examined"},
    {"Registry", "registry"},
    {"Start page", "start_page"},
};

Events TextEvents(const ProgramResult& result)
{
    Events events;
    std::size_t header = result.out.find(SUMMARY_HEADER);
    EXPECT_NE(header, std::string::npos) << result.out;
    for (const std::string& line : Lines(result.out.substr(0, header)))
        if (!line.empty())
            events.rows.push_back(line);
    // Every standard error line counts as not examined, so the text and JSON runs agree only when
    // the text run writes nothing else there.
    for (const std::string& line : Lines(result.err))
        events.notExamined.push_back(line);
    std::string summary = result.out.substr(header);
    for (const std::string& line : Lines(summary)) {
        // The label is the text before the first ": ", so "Start page: set to about:blank (was
        // ...)" splits after "Start page", because the colon in about:blank has no space after it.
        std::size_t colon = line.find(": ");
        if (colon != std::string::npos && SUMMARY_FIELDS.contains(line.substr(0, colon)))
            events.summary[SUMMARY_FIELDS.at(line.substr(0, colon))] = line.substr(colon + 2);
    }
    // The verdict follows a line ending in " s" and a blank line; for a summary "a s\n\nok\n"
    // (size 8) the match is at 1, and substr(5, 8 - 1 - 5) gives "ok" without its final newline.
    std::size_t verdict = summary.find(" s\n\n");
    EXPECT_NE(verdict, std::string::npos) << summary;
    events.summary["verdict"] = summary.substr(verdict + 4, summary.size() - verdict - 5);
    // Stored as decimal text, so it compares equal to the JSON exit_status once Text has rendered
    // it.
    events.summary["exit_status"] = std::to_string(result.status);
    return events;
}

std::string Text(const nlohmann::json& value)
{
    // A string comes back without quotes and anything else as its JSON dump, so 3 becomes "3" and
    // true becomes "true", matching the digits and words of the text lines.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The start page event in the words of the text's line.
std::string StartPageText(const nlohmann::json& event)
{
    // Maps the event's held kind to the text's phrase; "text" quotes the value held before, and
    // "long text" gives only its size in bytes.
    std::map<std::string, std::string> words = {{"not set", "not set"},
                                                {"not text", "a value that is not text"},
                                                {"text", event.value("before", "")},
                                                {"long text", "a text of " + Text(event.value("size", 0)) + " bytes"}};
    // An unknown or missing held kind gives an empty string, since operator[] inserts a default
    // value.
    std::string held = words[event.value("held", "")];
    // With cleaning_sets the report-only form results, such as "X (a cleaning scan sets it to
    // about:blank)"; with set true it is "set to about:blank (was X)".
    if (event.contains("cleaning_sets"))
        return held + " (a cleaning scan sets it to " + Text(event["cleaning_sets"]) + ")";
    if (event.value("set", false))
        return "set to " + Text(event["set_to"]) + " (was " + held + ")";
    return held + " (not changed)";
}

// The JSON run in the text's words; every line must be one JSON object, and
// a file's Linux path must be where its Windows path leads on machine.
Events JsonEvents(const ProgramResult& result, const TempMachine& machine)
{
    Events events;
    std::string registryEntries;
    std::vector<std::string> lines = Lines(result.out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With exceptions off, an unparsable line yields a discarded value that is no object, so
        // it fails the expectation and is skipped instead of throwing.
        nlohmann::json event = nlohmann::json::parse(lines[i], nullptr, false);
        EXPECT_TRUE(event.is_object()) << lines[i];
        if (!event.is_object())
            continue;
        std::string name = event.value("event", "");
        // "C:\love.vbs" becomes "C:/love.vbs", substr(3) drops "C:/", and the rest is joined to
        // the canonical drive C, so the expected path has every link resolved.
        if (event.contains("linux_path")) {
            std::string path = event["path"];
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_EQ(event["linux_path"], (fs::canonical(machine.DriveC()) / path.substr(3)).string()) << lines[i];
        }
        if (name == "found")
            events.rows.push_back(Text(event["path"]) + ": " + Text(event["detection"]) + " FOUND");
        else if (name == "deleted" || name == "deferred")
            events.rows.push_back(Text(event["path"]) + ": Deleted");
        else if (name == "not-deleted")
            events.rows.push_back(Text(event["path"]) + ": Not deleted" +
                                  (event.contains("reason") ? ": " + Text(event["reason"]) : ""));
        else if (name == "not-examined")
            events.notExamined.push_back(Text(event["path"]) + ": not examined: " + Text(event["reason"]));
        else if (name == "registry-value")
            registryEntries += (registryEntries.empty() ? "; " : ", ") + Text(event["value"]) +
                               (event["present"] == true ? " present" : " absent");
        else if (name == "registry")
            events.summary["registry"] = Text(event["result"]) + registryEntries;
        else if (name == "start-page")
            events.summary["start_page"] = StartPageText(event);
        else if (name == "summary") {
            // The summary must be the last line of the JSON output.
            EXPECT_EQ(i, lines.size() - 1) << "the summary comes last";
            // The summary's registry result, with the listed values, must agree with the earlier
            // registry event.
            EXPECT_EQ(Text(event["registry"]) + registryEntries, events.summary["registry"]);
            // Copies every field except registry and start_page, which come from their own events
            // above.
            for (const auto& [label, field] : SUMMARY_FIELDS)
                if (field != "registry" && field != "start_page")
                    events.summary[field] = Text(event[field]);
            events.summary["verdict"] = Text(event["verdict"]);
            events.summary["exit_status"] = Text(event["exit_status"]);
        } else
            ADD_FAILURE() << "unknown event: " << lines[i];
    }
    return events;
}

class ScanTest : public testing::TestWithParam<ScanCase> {
protected:
    // Appends the case's options after the machine, and checks after every run that the shared
    // home folder is still empty.
    ProgramResult Scan(const TempMachine& machine, std::vector<std::string> options)
    {
        std::vector<std::string> arguments{"scan", "--machine", machine.Root().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ProgramResult result = RunProgram(arguments, m_home.Path());
        EXPECT_TRUE(m_home.IsEmpty()) << "the home folder stays untouched";
        return result;
    }

    // One per test, so both scans of the JSON test share it.
    TempFolder m_home;
};

TEST_P(ScanTest, ReportsExitsAndLeavesTheMachine)
{
    const ScanCase& c = GetParam();
    TempMachine machine(c.kind);
    c.plant(machine);

    ProgramResult result = Scan(machine, c.options);

    EXPECT_EQ(result.status, c.exitStatus) << result.out << result.err;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
        // Searching from the previous match makes the expected lines an ordered sequence; ASSERT
        // ends the test at the first one missing.
        at = result.out.find(line + "\n", at);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << result.out;
    }
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_NE(result.out.find(SUMMARY_HEADER), std::string::npos) << result.out;
    // The Machine line must name the machine root exactly.
    EXPECT_NE(result.out.find("Machine: " + machine.Root().string() + "\n"), std::string::npos) << result.out;
    c.check(machine);
}

TEST_P(ScanTest, JsonCarriesWhatTheTextSays)
{
    const ScanCase& c = GetParam();
    // Two machines planted alike, because a cleaning scan changes the first one and the JSON run
    // needs the same starting state.
    TempMachine textMachine(c.kind);
    TempMachine jsonMachine(c.kind);
    c.plant(textMachine);
    c.plant(jsonMachine);
    std::vector<std::string> jsonOptions = c.options;
    jsonOptions.push_back("--json");

    ProgramResult text = Scan(textMachine, c.options);
    ProgramResult json = Scan(jsonMachine, jsonOptions);

    Events fromText = TextEvents(text);
    Events fromJson = JsonEvents(json, jsonMachine);
    EXPECT_EQ(json.status, text.status);
    // In JSON mode even not-examined reports are events on standard output, so standard error
    // stays empty.
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(fromJson.rows, fromText.rows);
    EXPECT_EQ(fromJson.notExamined, fromText.notExamined);
    // The two machines have different roots, so machine is checked against the JSON machine and
    // then removed from both maps before they are compared.
    EXPECT_EQ(fromJson.summary.at("machine"), jsonMachine.Root().string());
    fromJson.summary.erase("machine");
    fromText.summary.erase("machine");
    EXPECT_EQ(fromJson.summary, fromText.summary);
    c.check(jsonMachine);
}

// Exit status is 0 when nothing is found, 1 when all found files are deleted or deferred (and for
// report-only), and 2 when something was not deleted or not examined; NotDeleted uses a win98
// machine, since the lock of PlantLockedFile applies to that family.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ScanTest,
    testing::Values(ScanCase{"Clean",
                             "winxp",
                             PlantNothing,
                             {},
                             0,
                             {"Infected files: 0", "", "No virus found on your computer."},
                             "",
                             CheckNothing},
                    ScanCase{"InfectedAndRemoved",
                             "winxp",
                             PlantLoveVbs,
                             {},
                             1,
                             {"C:\\love.vbs: VBS.LoveLetter.A FOUND", "C:\\love.vbs: Deleted", SUMMARY_HEADER,
                              "Deleted at once: 1", "Registry: nothing to repair"},
                             "",
                             CheckLoveVbsGone},
                    ScanCase{"DeferredToTheNextStart",
                             "winxp",
                             PlantReadOnlyFolder,
                             {},
                             1,
                             {"C:\\locked\\love.vbs: VBS.LoveLetter.A FOUND", "C:\\locked\\love.vbs: Deleted",
                              "Deferred to the next start: 1"},
                             "",
                             CheckDeferred},
                    ScanCase{"NotDeleted",
                             "win98",
                             PlantLockedFile,
                             {},
                             2,
                             {"C:\\locked\\love.vbs: VBS.LoveLetter.A FOUND",
                              "C:\\locked\\love.vbs: Not deleted: access denied", "Not deleted: 1"},
                             "",
                             CheckLockedFileKept},
                    ScanCase{"UnreadableFolder",
                             "winxp",
                             PlantUnreadableFolder,
                             {},
                             2,
                             {"Not examined: 1"},
                             "C:\\secret: not examined: access denied\n",
                             CheckNothing},
                    ScanCase{"WormInTheRegistry",
                             "winxp",
                             PlantWormEverywhere,
                             {},
                             1,
                             {"C:\\love.vbs: VBS.LoveLetter.A FOUND", "C:\\love.vbs: Deleted", SUMMARY_HEADER,
                              "Registry: repaired", "Start page: set to about:blank (was https://www.debian.org/)"},
                             "",
                             CheckNothing},
                    ScanCase{"ReportOnly",
                             "winxp",
                             PlantWormEverywhere,
                             {"--report-only"},
                             1,
                             {"C:\\love.vbs: VBS.LoveLetter.A FOUND", SUMMARY_HEADER, "Deleted at once: 0",
                              "Registry: not changed; MSKernel32 present, Win32DLL absent, WIN-BUGSFIX absent",
                              "Start page: https://www.debian.org/ (a cleaning scan sets it to about:blank)"},
                             "",
                             CheckWormKept}),
    [](const testing::TestParamInfo<ScanCase>& run) { return std::string(run.param.name); });

// With --report-only nothing on the machine changes, not even a byte.
TEST(CommandLine, ReportOnlyLeavesEveryFileAsItWas)
{
    TempFolder home;
    TempMachine machine{"winxp"};
    PlantWormEverywhere(machine);
    // Records every entry's type, mode, link target and content before the run.
    std::map<std::string, std::string> before = Snapshot(machine.Root());

    ProgramResult result = RunProgram({"scan", "--machine", machine.Root().string(), "--report-only"}, home.Path());

    EXPECT_EQ(result.status, 1) << result.out << result.err;
    // No row of a deletion appears at all.
    EXPECT_EQ(result.out.find(": Deleted"), std::string::npos) << result.out;
    EXPECT_EQ(Snapshot(machine.Root()), before);
}

// Ctrl+C or SIGTERM during a large sweep: the sweep meets the infected file
// first, and many thousands of files after it, hard links to a few files
// each with a whole head for the sweep to read.
struct SignalCase {
    const char* name;
    // Sent once the infected file has been reported.
    int nSignal;
    // 128 plus the signal number: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    int exitStatus;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalTest, EndsTheScanWithASummary)
{
    // Enough files that the sweep is still running when the signal arrives.
    constexpr int BULK_FILES = 200000;
    TempFolder home;
    TempMachine machine{"winxp"};
    machine.WriteFile("aaa.vbs", InfectedBytes());
    constexpr int LINKS_PER_FILE = 50000;  // within any filesystem's link limit
    fs::path head;
    for (int i = 0; i < BULK_FILES; ++i) {
        // Real files are written at i = 0, 50000, 100000 and 150000, four files of 32768 bytes;
        // every other name in bulk is a hard link to the latest of them, so 200000 names take
        // little disk space.
        if (i % LINKS_PER_FILE == 0)
            head = machine.WriteFile("bulk/" + std::to_string(i), std::string(32768, 'x'));
        else
            fs::create_hard_link(head, head.parent_path() / std::to_string(i));
    }

    // Starts the program without waiting for it to end.
    ProgramRun run({"scan", "--machine", machine.Root().string()}, home.Path());
    // If the infected file is never reported the test stops here and no signal is sent.
    ASSERT_TRUE(run.WaitForOutput("C:\\aaa.vbs: VBS.LoveLetter.A FOUND\n"));
    run.Signal(GetParam().nSignal);
    ProgramResult result = run.Finish();

    EXPECT_EQ(result.status, GetParam().exitStatus) << result.out << result.err;
    std::size_t header = result.out.find(SUMMARY_HEADER);
    ASSERT_NE(header, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Infected files: 1\n", header), std::string::npos) << result.out;
    // The sweep was cut short, so the registry step never ran.
    EXPECT_NE(result.out.find("Registry: not reached\n", header), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("The scan was interrupted", header), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SignalTest,
                         testing::Values(SignalCase{"Interrupt", SIGINT, 130}, SignalCase{"Terminate", SIGTERM, 143}),
                         [](const testing::TestParamInfo<SignalCase>& run) { return std::string(run.param.name); });

// A Linux name that is not UTF-8 (a stray 0xFF, an encoded surrogate, an
// overlong '/') comes back byte for byte: Python's json reads every line,
// and the surrogate escape turns path, linux_path and machine back into the
// very bytes, with the file where linux_path says.
TEST(CommandLine, JsonNamesEveryFileByItsBytes)
{
    // The bytes are those the comment above lists, followed by a valid UTF-8 letter.
    const std::string NAME = "love\xff\xed\xa0\x80\xc0\xaf\xc3\xa9.vbs";
    // Reads each output line as JSON, takes the first found event, and writes its path, its
    // linux_path and the last event's machine, each encoded back with surrogateescape and followed
    // by a newline.
    const char* const DECODE =
        "import json, sys\n"
        "events = [json.loads(line) for line in open(sys.argv[1], encoding='utf-8')]\n"
        "found = next(e for e in events if e['event'] == 'found')\n"
        "for text in (found['path'], found['linux_path'], events[-1]['machine']):\n"
        "    sys.stdout.buffer.write(text.encode('utf-8', 'surrogateescape') + b'\\n')\n";
    TempFolder home;
    TempFolder scratch;
    TempMachine machine{"winxp"};
    machine.WriteFile(NAME, InfectedBytes());

    // --report-only leaves the file in place, so its linux_path can be checked to exist.
    ProgramResult result =
        RunProgram({"scan", "--machine", machine.Root().string(), "--json", "--report-only"}, home.Path());
    // Exit status 1: the file was found and, in report-only mode, nothing failed.
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    // The script reads the report from a file named in its arguments.
    WriteWholeFile(scratch.Path() / "report.jsonl", result.out);
    ProgramResult decoded = RunTool({"python3", "-c", DECODE, (scratch.Path() / "report.jsonl").string()});

    ASSERT_EQ(decoded.status, 0) << decoded.err << result.out;
    std::vector<std::string> names = Lines(decoded.out);
    ASSERT_EQ(names.size(), 3u) << decoded.out;
    // The Windows path must carry the name's raw bytes unchanged after the drive prefix.
    EXPECT_EQ(names[0], "C:\\" + NAME);
    // The Linux path must be the canonical drive C joined with the same raw name.
    EXPECT_EQ(names[1], (fs::canonical(machine.DriveC()) / NAME).string());
    EXPECT_TRUE(fs::exists(names[1]));
    EXPECT_EQ(names[2], machine.Root().string());
}

// ---------------------------------------------------------------------------
// A report that cannot be written, to a full disk, stops the
// scan as an interrupt does and exits 2, saying why where it can. The sweep
// meets an unreadable folder (a line on standard error, or in the JSON)
// before three infected files.

struct WriteFailureCase {
    const char* name;
    // From the cases below, the first Sink is for standard output and the second for standard
    // error.
    Streams streams;
    std::vector<std::string> options;
    // Each text is searched from the previous match, so they must appear in this order.
    std::vector<std::string> out;  // on standard output, in this order
    std::string err;               // on standard error
};

void PrintTo(const WriteFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteFailureTest : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureTest, StopsTheScanAndExits2)
{
    const WriteFailureCase& c = GetParam();
    TempFolder home;
    TempMachine machine{"winxp"};
    machine.WriteFile("a-secret/notes.txt", "private");
    // A folder that cannot be read, so the sweep reports it as not examined.
    fs::permissions(machine.DriveC() / "a-secret", fs::perms::none);
    for (const char* name : {"b1.vbs", "b2.vbs", "b3.vbs"})
        machine.WriteFile(name, InfectedBytes());
    // The worm's run section; finding MSKernel32 still there at the end shows the registry was not
    // repaired.
    machine.AddSystemRegKeys(WORM_RUN_SECTION);
    std::vector<std::string> arguments{"scan", "--machine", machine.Root().string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    ProgramResult result = RunProgram(arguments, home.Path(), c.streams);

    // Exit status 2 in every case.
    EXPECT_EQ(result.status, 2) << result.out << result.err;
    std::size_t at = 0;
    for (const std::string& text : c.out) {
        at = result.out.find(text, at);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << text << "\n" << result.out;
    }
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    // These infected files survive, showing the sweep stopped once writing failed.
    EXPECT_TRUE(fs::exists(machine.DriveC() / "b2.vbs")) << "the scan went on after the failure";
    EXPECT_TRUE(fs::exists(machine.DriveC() / "b3.vbs")) << "the scan went on after the failure";
    EXPECT_NE(machine.SystemReg().find("MSKernel32"), std::string::npos)
        << "the registry was changed after the failure";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, WriteFailureTest,
    testing::Values(WriteFailureCase{"TextToAFullDisk",
                                     {Sink::FULL, Sink::READ},
                                     {},
                                     {},
                                     "C:\\a-secret: not examined: access denied\n"
                                     "orvane: cannot write the report: No space left on device\n"},
                    WriteFailureCase{"JsonToAFullDisk",
                                     {Sink::FULL, Sink::READ},
                                     {"--json"},
                                     {},
                                     "orvane: cannot write the report: No space left on device\n"},
                    WriteFailureCase{"ErrorsToAFullDisk",
                                     {Sink::READ, Sink::FULL},
                                     {},
                                     {SUMMARY_HEADER, "Infected files: 0\n", "Registry: not reached\n",
                                      "\nThe scan was stopped: its report could not be written.\n"},
                                     ""}),
    [](const testing::TestParamInfo<WriteFailureCase>& run) { return std::string(run.param.name); });

// ---------------------------------------------------------------------------
// A machine that is not there is an error, however it was chosen: no
// all-clear, exit 2, the machine named, and nothing made.

TEST(CommandLine, AMachineThatIsNotThereIsAnError)
{
    TempFolder home;
    fs::path mistyped = home.Path() / "mistyped";
    // A .wine folder whose system.reg holds only its header, so it exists but has no fixed drive.
    fs::create_directories(home.Path() / ".wine");
    WriteWholeFile(home.Path() / ".wine" / "system.reg", "WINE REGISTRY Version 2\n");
    // named is a substring expected on standard error.
    struct Way {
        const char* name;
        std::vector<std::string> command;
        std::string named;
    };
    // Each command goes through env to set HOME exactly; the first sets WINEPREFIX to a missing
    // folder, the second removes WINEPREFIX so that ~/.wine is used, and the third names the
    // missing folder with --machine.
    const Way ways[] = {
        {"WINEPREFIX",
         {"env", "HOME=" + home.Path().string(), "WINEPREFIX=" + mistyped.string(), ORVANE_PROGRAM, "scan"},
         "'" + mistyped.string() + "' cannot be opened: No such file or directory"},
        {"~/.wine without drives",
         {"env", "-u", "WINEPREFIX", "HOME=" + home.Path().string(), ORVANE_PROGRAM, "scan"},
         "'" + (home.Path() / ".wine").string() + "' is no Windows machine: it has no fixed drive"},
        {"--machine",
         {"env", "HOME=" + home.Path().string(), ORVANE_PROGRAM, "scan", "--machine", mistyped.string()},
         "'" + mistyped.string() + "' is not a Windows machine"},
    };
    for (const Way& way : ways) {
        // RunTool, not RunProgram, because env starts the program with the environment each way
        // needs.
        ProgramResult result = RunTool(way.command);
        EXPECT_EQ(result.status, 2) << way.name << ": " << result.out << result.err;
        EXPECT_NE(result.err.find(way.named), std::string::npos) << way.name << ": " << result.err;
        // A missing machine must never produce the all-clear verdict.
        EXPECT_EQ(result.out.find("No virus found"), std::string::npos) << way.name << ": " << result.out;
    }
    // Nothing may be created: not the mistyped folder, not dosdevices in ~/.wine, not ~/.local.
    EXPECT_FALSE(fs::exists(mistyped));
    EXPECT_FALSE(fs::exists(home.Path() / ".wine" / "dosdevices"));
    EXPECT_FALSE(fs::exists(home.Path() / ".local"));
}

// ---------------------------------------------------------------------------
// Files and folders: swept as a drive is, under the same rules for links;
// no registry and nothing deferred; a path that is not there is told and
// the others are scanned all the same.

TEST(CommandLine, ScansFilesAndFoldersByTheirLinuxPaths)
{
    TempFolder home;
    fs::path tree = home.Path() / "old-backup";
    // Reachable from the tree only through links; its infected file must survive.
    fs::path outside = home.Path() / "outside";
    for (const fs::path& folder : {outside, tree / "sub"})
        fs::create_directories(folder);
    WriteWholeFile(outside / "keep.vbs", InfectedBytes());
    WriteWholeFile(tree / "sub" / "love.vbs", InfectedBytes());
    WriteWholeFile(tree / "sub" / "letter.txt", "dear friend");
    WriteWholeFile(tree / "A.vbs", InfectedBytes());
    // Differs from A.vbs only in case; it is clean and must be kept while A.vbs is deleted.
    WriteWholeFile(tree / "a.vbs", "a twin that is clean");
    fs::create_symlink(outside / "keep.vbs", tree / "link.vbs");
    fs::create_directory_symlink(outside, tree / "outside-link");
    // A link back to the tree itself, so following directory links would loop.
    fs::create_directory_symlink("..", tree / "sub" / "loop");
    ::mkfifo((tree / "fifo.vbs").c_str(), 0644);
    fs::path single = home.Path() / "single.vbs";
    WriteWholeFile(single, InfectedBytes());
    fs::path missing = home.Path() / "missing";

    // Three paths, one of them missing, in a single run.
    ProgramResult result = RunProgram({"scan", tree.string(), missing.string(), single.string()}, home.Path());

    // The missing path alone makes the exit status 2, although every infected file was deleted.
    EXPECT_EQ(result.status, 2) << "a path was not there: " << result.out << result.err;
    for (const fs::path& gone : {tree / "sub" / "love.vbs", tree / "A.vbs", single})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_EQ(ReadWholeFile(outside / "keep.vbs"), InfectedBytes()) << "reached through a link";
    EXPECT_EQ(ReadWholeFile(tree / "a.vbs"), "a twin that is clean");
    // The link itself is kept, while its target outside is untouched.
    EXPECT_TRUE(fs::is_symlink(tree / "link.vbs"));
    EXPECT_TRUE(fs::exists(tree / "fifo.vbs"));
    // Three infections: A.vbs, sub/love.vbs and single.vbs; a scan of plain paths has no registry
    // to repair.
    for (const std::string& line :
         {(tree / "A.vbs").string() + ": VBS.LoveLetter.A FOUND", (tree / "sub" / "love.vbs").string() + ": Deleted",
          single.string() + ": VBS.LoveLetter.A FOUND", std::string("Infected files: 3"),
          std::string("Deleted at once: 3"), std::string("Registry: not present")})
        EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << line << "\n" << result.out;
    // The missing path is reported on standard error, quoted, with the system's error text.
    EXPECT_NE(result.err.find("orvane: '" + missing.string() + "': No such file or directory\n"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(home.Path() / ".local")) << "no machine is made for files and folders";
}

}  // namespace
