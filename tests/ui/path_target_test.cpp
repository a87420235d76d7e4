// `orvane scan` on what a person names: a folder holding an immutable file,
// a read-only volume and a read-only prefix, a link, a FIFO, a device or
// standard input as PATH, and a file name made to forge the report. What each says is true
// for it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

const char* const NOT_CLEANED = "Infected files were found but could not be deleted.";
const char* const ONE_NOT_DELETED = "1 infected file could not be deleted.";

#define SKIP_UNLESS_ROOT() \
    if (::geteuid() != 0)  \
    GTEST_SKIP() << "needs root: it changes file flags and mounts"

bool Holds(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos;
}

bool SetImmutable(const fs::path& file, bool bImmutable)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW);
    int flags = 0;
    bool bDone = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = bImmutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    bDone = bDone && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return bDone;
}

// The folder `from` seen read-only at `at` while the object lives.
class ReadOnlyView {
public:
    ReadOnlyView(const fs::path& from, const fs::path& at) : m_at(at)
    {
        fs::create_directories(at);
        m_bMounted = ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (m_bMounted && ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount2(at.c_str(), MNT_DETACH);
            m_bMounted = false;
        }
    }
    ~ReadOnlyView()
    {
        if (m_bMounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_bMounted; }

private:
    fs::path m_at;
    bool m_bMounted = false;
};

TEST(PathTarget, AnImmutableFileInAFolderIsNotDeletedAndSaysWhy)
{
    SKIP_UNLESS_ROOT();
    TempFolder home;
    fs::path folder = home.Path() / "f2";
    fs::create_directories(folder);
    WriteWholeFile(folder / "locked.vbs", InfectedBytes());
    if (!SetImmutable(folder / "locked.vbs", true))
        GTEST_SKIP() << "the file system here refuses chattr +i";

    ProgramResult result = RunProgram({"scan", folder.string()}, home.Path());
    SetImmutable(folder / "locked.vbs", false);

    EXPECT_TRUE(Holds(result.out,
                      (folder / "locked.vbs").string() + ": Not deleted: it or its folder is immutable or append-only"))
        << result.out;
    EXPECT_EQ(SummaryField(result.out, "Deleted at once"), "0");
    EXPECT_EQ(VerdictOf(result.out), std::string(NOT_CLEANED) + "\n\n" + ONE_NOT_DELETED);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(ReadWholeFile(folder / "locked.vbs"), InfectedBytes());
}

TEST(PathTarget, AReadOnlyVolumeSaysReadOnly)
{
    SKIP_UNLESS_ROOT();
    TempFolder home;
    fs::path volume = home.Path() / "volume";
    fs::create_directories(volume / "WINDOWS" / "System32" / "config");
    fs::copy_file(FixturePath("empty.hive"), volume / "WINDOWS" / "System32" / "config" / "SOFTWARE");
    WriteWholeFile(volume / "love.vbs", InfectedBytes());
    ReadOnlyView view(volume, home.Path() / "mounted");
    if (!view.Mounted())
        GTEST_SKIP() << "no read-only bind mount can be made here";

    ProgramResult result = RunProgram({"scan", "--windows", (home.Path() / "mounted").string()}, home.Path());

    EXPECT_TRUE(Holds(result.out, "C:\\love.vbs: Not deleted: read-only storage")) << result.out;
    EXPECT_EQ(VerdictOf(result.out), std::string(NOT_CLEANED) + "\n\n" + ONE_NOT_DELETED) << result.out;
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(ReadWholeFile(volume / "love.vbs"), InfectedBytes());
}

// A Wine prefix has a next start, but it could not delete a file on
// read-only storage either: nothing is deferred, and the registry says why
// it was not repaired.
TEST(PathTarget, AReadOnlyPrefixSaysReadOnly)
{
    SKIP_UNLESS_ROOT();
    TempFolder home;
    TempMachine machine("winxp");
    machine.WriteFile("love.vbs", InfectedBytes());
    machine.AddSystemRegKeys(WORM_RUN_SECTION);
    ReadOnlyView view(machine.Root(), home.Path() / "prefix");
    if (!view.Mounted())
        GTEST_SKIP() << "no read-only bind mount can be made here";

    ProgramResult result = RunProgram({"scan", "--machine", (home.Path() / "prefix").string()}, home.Path());

    EXPECT_TRUE(
        Holds(result.out, "C:\\love.vbs: Not deleted: the next start could not delete it either: read-only storage"))
        << result.out;
    EXPECT_EQ(SummaryField(result.out, "Registry"), "could not be repaired: its file is on read-only storage");
    EXPECT_EQ(VerdictOf(result.out), std::string(NOT_CLEANED) + "\n\n" + ONE_NOT_DELETED +
                                         "\nThe registry could not be repaired: its file is on read-only storage.");
    EXPECT_EQ(result.status, 2);
}

// A link named on the command line is followed once, to the file it leads
// to; a FIFO or a device is reported, never passed over in silence.
TEST(PathTarget, ALinkLeadsToItsFileAndAFifoOrDeviceIsReported)
{
    TempFolder home;
    fs::path real = home.Path() / "real" / "love.vbs";
    fs::create_directories(real.parent_path());
    WriteWholeFile(real, InfectedBytes());
    fs::create_symlink(real, home.Path() / "link.vbs");
    ASSERT_EQ(::mkfifo((home.Path() / "fifo.vbs").c_str(), 0644), 0);

    ProgramResult link = RunProgram({"scan", (home.Path() / "link.vbs").string()}, home.Path());
    ProgramResult fifo = RunProgram({"scan", (home.Path() / "fifo.vbs").string()}, home.Path());
    ProgramResult device = RunProgram({"scan", "/dev/null"}, home.Path());

    EXPECT_TRUE(Holds(link.out, real.string() + ": Deleted")) << link.out;
    EXPECT_EQ(link.status, 1) << link.out << link.err;
    EXPECT_FALSE(fs::exists(real));
    EXPECT_TRUE(fs::is_symlink(home.Path() / "link.vbs"));
    const std::string NOT_EXAMINED = "No file was examined.\n\n1 file or folder could not be examined.";
    EXPECT_TRUE(Holds(fifo.err, (home.Path() / "fifo.vbs").string() + ": not examined: not a regular file"))
        << fifo.err;
    EXPECT_EQ(VerdictOf(fifo.out), NOT_EXAMINED);
    EXPECT_EQ(fifo.status, 2);
    EXPECT_TRUE(Holds(device.err, "/dev/null: not examined: not a regular file")) << device.err;
    EXPECT_EQ(VerdictOf(device.out), NOT_EXAMINED);
    EXPECT_EQ(device.status, 2);
}

// /dev/stdin is scanned as the file standard input is, by that file's own
// name; a pipe or a deleted file has no name, and is told so.
TEST(PathTarget, StandardInputIsScannedAsItsFileOrToldWhyNot)
{
    TempFolder home;
    fs::path infected = home.Path() / "love.vbs";
    WriteWholeFile(infected, InfectedBytes());
    WriteWholeFile(home.Path() / "gone.vbs", InfectedBytes());

    ProgramRun fileRun({"scan", "/dev/stdin"}, home.Path(), {}, infected);
    ProgramResult file = fileRun.Finish();
    ProgramResult pipe = RunTool({"sh", "-c", "echo love.vbs | \"$1\" scan /dev/stdin", "sh", ORVANE_PROGRAM});
    ProgramResult deleted = RunTool({"sh", "-c", "exec 3<\"$2\" && rm \"$2\" && \"$1\" scan /dev/stdin <&3", "sh",
                                     ORVANE_PROGRAM, (home.Path() / "gone.vbs").string()});

    EXPECT_TRUE(Holds(file.out, infected.string() + ": Deleted")) << file.out << file.err;
    EXPECT_EQ(file.status, 1);
    EXPECT_FALSE(fs::exists(infected));
    EXPECT_NE(pipe.err.find("'/dev/stdin': a pipe, not a file"), std::string::npos) << pipe.err;
    EXPECT_NE(pipe.err.find("use --file-list -"), std::string::npos) << pipe.err;
    EXPECT_EQ(pipe.status, 2);
    EXPECT_NE(deleted.err.find("'/dev/stdin': a file that has been deleted"), std::string::npos) << deleted.err;
    EXPECT_EQ(deleted.status, 2);
}

// A link that another user owns, in a folder that user can write, is not
// followed by a scan as root: it could lead anywhere by the time it is used.
TEST(PathTarget, AnotherUsersLinkIsNotFollowed)
{
    SKIP_UNLESS_ROOT();
    TempFolder home;
    fs::path real = home.Path() / "real";
    fs::path theirs = home.Path() / "theirs";
    fs::create_directories(real);
    fs::create_directories(theirs);
    WriteWholeFile(real / "love.vbs", InfectedBytes());
    fs::create_directory_symlink(real, theirs / "dir");
    constexpr uid_t NOBODY = 65534;
    ASSERT_EQ(::chown(theirs.c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::lchown((theirs / "dir").c_str(), NOBODY, NOBODY), 0);

    ProgramResult result = RunProgram({"scan", (theirs / "dir").string()}, home.Path());

    EXPECT_NE(result.err.find("not followed"), std::string::npos) << result.err;
    EXPECT_EQ(VerdictOf(result.out), "Nothing was scanned: the files and folders named could not be opened.");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(ReadWholeFile(real / "love.vbs"), InfectedBytes());
}

// Every name is escaped in the text, so none starts a line of its own.
TEST(PathTarget, ANameCannotForgeASummary)
{
    TempFolder home;
    fs::path folder = home.Path() / "letters";
    fs::create_directories(folder);
    const std::string FORGED =
        "x\n----------- SCAN SUMMARY -----------\nInfected files: 0\n\nNo virus found.\r\x1b[2K\x7f\xc2\x9b.vbs";
    WriteWholeFile(folder / FORGED, InfectedBytes());

    ProgramResult result = RunProgram({"scan", folder.string()}, home.Path());

    EXPECT_EQ(result.status, 1) << result.out;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < result.out.size(); at = end + 1) {
        end = std::min(result.out.find('\n', at), result.out.size());
        lines.push_back(result.out.substr(at, end - at));
    }
    for (const char* forged : {"----------- SCAN SUMMARY -----------", "Infected files: 0", "No virus found."})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), forged), forged[0] == '-' ? 1 : 0) << forged << result.out;
    for (char control : {'\r', '\x1b', '\x7f'})
        EXPECT_EQ(result.out.find(control), std::string::npos) << int(control);
    EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(SummaryField(result.out, "Infected files"), "1");
    EXPECT_FALSE(fs::exists(folder / FORGED));
}

}  // namespace
