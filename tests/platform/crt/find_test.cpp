/*
 * Checks the directory search (_findfirst, _findnext, _findclose) against a temporary machine
 * whose drive letters map to host directories. List gathers each found name and attribute, and
 * ReadAll opens a listed name through the same layer to prove the name leads back to its own file.
 * The tests cover listing order and attributes, drive roots, patterns that must fail, names the
 * host allows but a listing must not show, searches whose folder is swapped for a link
 * mid-listing, and a deep, wide tree walked by CountFiles. Subdirectory searches and examination
 * opens take the parent search handle, so they depend on that handle still being open.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "platform/crt/examined_stream.h"
#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"
#include "tests/platform/crt/sweep_walk.h"
#include "tests/support/run_unprivileged.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

struct Listed {
    std::string name;
    unsigned attrib;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& listed)
{
    return out << listed.name << " (" << std::hex << listed.attrib << std::dec << ")";
}

// Every entry of the directory as _findfirst and _findnext give them; empty
// when it cannot be listed.
std::vector<Listed> List(const std::string& directory)
{
    std::vector<Listed> listed;
    win::_finddata_t found{};
    // Only the "*.*" pattern is appended; the test that expects failures shows that other
    // patterns, such as "*.txt", are refused.
    intptr_t search = win::_findfirst((directory + "\\*.*").c_str(), &found);
    if (search == -1)
        return listed;
    do
        listed.push_back({found.name, found.attrib});
    while (win::_findnext(search, &found) == 0);
    EXPECT_EQ(win::_findclose(search), 0);
    return listed;
}

std::string ReadAll(const std::string& windowsPath)
{
    ::FILE* stream = win::fopen(windowsPath.c_str(), "rb");
    if (!stream)
        return "<not opened>";
    std::string content(1024, '\0');
    // At most 1024 bytes are read; the resize trims the string to the count fread actually
    // returned.
    content.resize(std::fread(content.data(), 1, content.size(), stream));
    win::fclose(stream);
    return content;
}

TEST(FindTest, ListsDotsFirstThenSortedEntriesWithTheirAttributes)
{
    TempMachine machine;
    machine.WriteFile("Dir/b.txt");
    machine.WriteFile("Dir/A.txt");
    machine.WriteFile("Dir/a.txt");
    machine.WriteFile("Dir/.hidden");
    fs::permissions(machine.WriteFile("Dir/ro.txt"), fs::perms::owner_read);
    fs::create_directories(machine.DriveC() / "Dir" / "Sub");
    fs::create_symlink("Sub", machine.DriveC() / "Dir" / "link");
    ::mkfifo((machine.DriveC() / "Dir" / "pipe").c_str(), 0644);

    using win::_A_ARCH, win::_A_HIDDEN, win::_A_SUBDIR;
    // The dot entries come first. The rest are ordered ignoring case, with "A.txt" before "a.txt"
    // and "Sub" after "ro.txt". Links, pipes and the owner-read-only file all get only _A_ARCH,
    // and a leading dot adds _A_HIDDEN.
    EXPECT_EQ(List("C:\\Dir"), (std::vector<Listed>{
                                   {".", _A_SUBDIR},
                                   {"..", _A_SUBDIR},
                                   {".hidden", _A_ARCH | _A_HIDDEN},
                                   {"A.txt", _A_ARCH},
                                   {"a.txt", _A_ARCH},
                                   {"b.txt", _A_ARCH},
                                   {"link", _A_ARCH},
                                   {"pipe", _A_ARCH},
                                   {"ro.txt", _A_ARCH},
                                   {"Sub", _A_SUBDIR},
                               }));
    // Lowercase drive and folder names with "SUB" in capitals still find Dir/Sub, so path lookup
    // ignores case.
    EXPECT_EQ(List("c:\\dir\\SUB"), (std::vector<Listed>{{".", _A_SUBDIR}, {"..", _A_SUBDIR}}));
}

TEST(FindTest, ADriveRootListsNoDotsAndAnEmptyOneNothing)
{
    TempMachine machine;
    // A drive root gives no "." or ".." entries; a fresh machine's C: holds only "windows".
    EXPECT_EQ(List("C:"), (std::vector<Listed>{{"windows", win::_A_SUBDIR}}));
    fs::create_directories(machine.Root() / "empty");
    machine.LinkDrive('e', machine.Root() / "empty");
    EXPECT_TRUE(List("E:").empty());
}

TEST(FindTest, WhatCannotBeListedGivesMinusOne)
{
    TempMachine machine;
    machine.WriteFile("Dir/file.txt");
    fs::create_symlink("Dir", machine.DriveC() / "link");
    fs::path closed = machine.DriveC() / "closed";
    fs::create_directories(closed);
    machine.WriteFile("closed/inside.txt");
    fs::permissions(closed, fs::perms::owner_all | fs::perms::others_exec);

    win::_finddata_t found{};
    // These fail in order because of a missing folder, a file used as a folder, a link used as a
    // folder, a pattern other than "*.*", a path with no drive, and an unmapped drive.
    for (const char* pattern :
         {"C:\\missing\\*.*", "C:\\Dir\\file.txt\\*.*", "C:\\link\\*.*", "C:\\Dir\\*.txt", "*.*", "Q:\\*.*"})
        EXPECT_EQ(win::_findfirst(pattern, &found), -1) << pattern;
    EXPECT_EQ(win::_findnext(12345, &found), -1);
    EXPECT_EQ(win::_findclose(12345), -1);

    // The lambda returns 2 if even Dir cannot be listed, 1 if only "closed" is refused, and 0 if
    // both list. "closed" gives others execute but not read, so 1 is expected.
    int result = RunUnprivileged([] {
        win::_finddata_t entry{};
        return win::_findfirst("C:\\Dir\\*.*", &entry) == -1 ? 2 : win::_findfirst("C:\\closed\\*.*", &entry) == -1;
    });
    EXPECT_EQ(result, 1) << "2: even a readable directory could not be listed";
}

TEST(FindTest, EveryListedNameOpensItsOwnFile)
{
    TempMachine machine;
    // WriteFile stores each name as the file's content, so whatever a listed name opens tells
    // which original file it reached.
    const std::vector<std::string> names = {
        "a:b",
        "a\xef\x80\xba"
        "b",
        "back\\slash",
        "ctl\x01\x1f",
        "\xff\xfe",
        "Case.vbs",
        "case.vbs",
        std::string(85, ':') + "x",  // 86 bytes, shown in 256
    };
    for (const std::string& name : names)
        machine.WriteFile(name, name);

    std::vector<Listed> listed = List("C:");
    // The one extra entry is the "windows" folder that every fresh machine holds.
    ASSERT_EQ(listed.size(), names.size() + 1);
    for (const Listed& entry : listed) {
        if (entry.name == "windows")
            continue;
        std::string content = ReadAll("C:\\" + entry.name);
        EXPECT_NE(std::find(names.begin(), names.end(), content), names.end()) << entry;
        EXPECT_EQ(fs::path(content).filename().native(), content);
        EXPECT_EQ(entry.name.find_first_of("\\/:*?\"<>|\x01\x1f"), std::string::npos) << entry;
    }
    std::set<std::string> contents;
    for (const Listed& entry : listed)
        contents.insert(ReadAll("C:\\" + entry.name));
    // The "windows" entry adds a single "<not opened>" string, so equal sizes mean each file entry
    // opened a different file; "Case.vbs" and "case.vbs" must not open the same one.
    EXPECT_EQ(contents.size(), listed.size()) << "two listed names opened the same file";
}

// What a search found is opened through its open folder: a path that names
// something else by now is never walked again.
TEST(FindTest, WhatASearchFoundIsOpenedWhereItWasFound)
{
    TempMachine machine;
    machine.WriteFile("Dir/Sub/found.txt", "found");
    machine.WriteFile("Dir/file.txt", "listed");
    machine.WriteFile("Other/Sub/other.txt", "other");
    machine.WriteFile("Other/file.txt", "other");

    win::_finddata_t found{};
    intptr_t search = win::_findfirst("C:\\Dir\\*.*", &found);
    ASSERT_NE(search, -1);
    // Dir is moved to Moved and a link named Dir pointing at Other takes its place while the
    // search is still open.
    fs::rename(machine.DriveC() / "Dir", machine.DriveC() / "Moved");
    fs::create_directory_symlink("Other", machine.DriveC() / "Dir");
    std::vector<std::string> seen;
    do {
        std::string name = found.name;
        if (name == "file.txt") {
            ::FILE* stream = win::crt::OpenFoundForExamination(search);
            ASSERT_NE(stream, nullptr);
            std::string content(64, '\0');
            content.resize(std::fread(content.data(), 1, content.size(), stream));
            seen.push_back(content);
            win::fclose(stream);
        } else if (name == "Sub") {
            win::_finddata_t inner{};
            // The subsearch must list the moved Dir/Sub (found.txt), not Other/Sub (other.txt).
            intptr_t subsearch = win::crt::FindFirstInSubdirectory(search, &inner);
            ASSERT_NE(subsearch, -1);
            do
                seen.emplace_back(inner.name);
            while (win::_findnext(subsearch, &inner) == 0);
            win::_findclose(subsearch);
        } else if (name == ".") {
            win::_finddata_t none{};
            // "." is not a file to examine and not a subdirectory to enter, so both calls refuse
            // it.
            EXPECT_EQ(win::crt::OpenFoundForExamination(search), nullptr);
            EXPECT_EQ(win::crt::FindFirstInSubdirectory(search, &none), -1);
        }
    } while (win::_findnext(search, &found) == 0);
    win::_findclose(search);
    // "listed" comes first because file.txt sorts before Sub.
    EXPECT_EQ(seen, (std::vector<std::string>{"listed", ".", "..", "found.txt"}));
}

TEST(FindTest, SweepsFiveHundredLevelsAndAHundredThousandEntries)
{
    TempMachine machine;
    // Each level is made and opened relative to the one above it, so no call here ever needs a
    // path 500 components long.
    int fd = ::open(machine.DriveC().c_str(), O_PATH | O_DIRECTORY);
    for (int level = 0; level < 500; ++level) {
        ::mkdirat(fd, "level", 0755);
        int next = ::openat(fd, "level", O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ::close(::openat(fd, "bottom.vbs", O_CREAT | O_WRONLY, 0644));
    ::close(fd);
    fs::path big = machine.DriveC() / "big";
    fs::create_directories(big);
    for (int i = 0; i < 100000; ++i)
        ::close(::open((big / ("file " + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644));

    int deepest = 0;
    // 100001 is the 100000 files in "big" plus bottom.vbs. Depth 500 is reached because each
    // nested search is started from its parent's handle.
    EXPECT_EQ(CountFiles("C:", deepest), 100001);
    EXPECT_EQ(deepest, 500);
}

}  // namespace
