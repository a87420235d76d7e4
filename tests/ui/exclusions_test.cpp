// Exclusions as a person writes them: a name, a path under the PATH named
// (as `find PATH -path` sees it, with "./" and a trailing '/' taken off), the
// whole Linux path, or, in a machine scan, a path from the drive's root; a
// trailing '/' on a pattern for folders only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

struct ExclusionCase {
    const char* name;
    // After `orvane scan --report-only --json`, run in the test's folder;
    // "HOME/" starts the test's folder, "MACHINE" is a machine's --machine.
    std::vector<std::string> arguments;
    std::vector<std::string> excluded;  // below the folder scanned (or drive C:); a folder ends with '/'
};

void PrintTo(const ExclusionCase& c, std::ostream* os)
{
    *os << c.name;
}

// The same tree in o1/ of the test's folder and on drive C: of a machine.
const char* const TREE[] = {"skipme/a.vbs", "keep/b.vbs", "sub/skipme", "c.vbs"};

class ExclusionTable : public testing::TestWithParam<ExclusionCase> {};

TEST_P(ExclusionTable, LeavesOutWhatThePatternNames)
{
    const ExclusionCase& c = GetParam();
    TempFolder home;
    TempMachine machine{"winxp"};
    fs::path folder = home.Path() / "o1";
    for (const char* file : TREE) {
        fs::create_directories((folder / file).parent_path());
        WriteWholeFile(folder / file, "Dear friend");
        machine.WriteFile(file, "Dear friend");
    }
    std::vector<std::string> command = {"sh",
                                        "-c",
                                        "cd \"$1\" && shift && exec \"$@\"",
                                        "sh",
                                        home.Path().string(),
                                        ORVANE_PROGRAM,
                                        "scan",
                                        "--report-only",
                                        "--json"};
    fs::path scanned = folder;
    for (const std::string& argument : c.arguments) {
        if (argument == "MACHINE") {
            command.insert(command.end(), {"--machine", machine.Root().string()});
            scanned = machine.DriveC();
        } else {
            command.push_back(argument.starts_with("HOME/") ? (home.Path() / argument.substr(5)).string() : argument);
        }
    }

    ProgramResult result = RunTool(command);

    std::vector<std::string> excluded;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event["event"] == "excluded")
            excluded.push_back(fs::path(event["linux_path"].get<std::string>()).lexically_relative(scanned).string() +
                               (event["folder"] ? "/" : ""));
    }
    std::sort(excluded.begin(), excluded.end());
    EXPECT_EQ(excluded, c.excluded) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ExclusionTable,
    testing::Values(ExclusionCase{"FolderUnderThePathNamed", {"--exclude-dir", "o1/skipme", "o1"}, {"skipme/"}},
                    ExclusionCase{"DotSlashOnThePattern", {"--exclude-dir", "./o1/skipme", "o1"}, {"skipme/"}},
                    ExclusionCase{"DotSlashAndSlashOnThePath", {"--exclude-dir", "o1/skipme", "./o1/"}, {"skipme/"}},
                    ExclusionCase{"PathFromTheCurrentFolder",
                                  {"--exclude", "o1/*", "."},
                                  {"c.vbs", "keep/b.vbs", "skipme/a.vbs", "sub/skipme"}},
                    ExclusionCase{"TrailingSlashForFoldersOnly", {"--exclude", "skipme/", "o1"}, {"skipme/"}},
                    ExclusionCase{"NameForFilesOnly", {"--exclude", "skipme", "o1"}, {"sub/skipme"}},
                    ExclusionCase{"NameOfAFolder", {"--exclude-dir", "skip*", "o1"}, {"skipme/"}},
                    ExclusionCase{"WholeLinuxPath", {"--exclude-dir", "HOME/o1/keep", "o1"}, {"keep/"}},
                    ExclusionCase{"WholeLinuxPathPattern", {"--exclude", "*/sub/*", "o1"}, {"sub/skipme"}},
                    ExclusionCase{"AFileNamed", {"--exclude", "o1/c.vbs", "o1/c.vbs"}, {"c.vbs"}},
                    ExclusionCase{"NotBelowThePathNamed", {"--exclude-dir", "keep/", "HOME/o1"}, {"keep/"}},
                    ExclusionCase{"PathWithoutThePathNamed", {"--exclude", "keep/b.vbs", "o1"}, {}},
                    ExclusionCase{"MachineFromTheDriveRoot",
                                  {"MACHINE", "--exclude-dir", "skipme", "--exclude", "sub/*"},
                                  {"skipme/", "sub/skipme"}},
                    ExclusionCase{"MachineDotSlash", {"MACHINE", "--exclude", "./keep/b.vbs"}, {"keep/b.vbs"}}),
    [](const testing::TestParamInfo<ExclusionCase>& run) { return std::string(run.param.name); });

}  // namespace
