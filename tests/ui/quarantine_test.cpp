// The quarantine against a local user (nobody) who lays out folders, links
// and manifests for a scan and a restore by root; its journal against a
// kill at any moment and a full disk; and listing and restoring by entry and
// by path, on the built program.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/deadline.h"
#include "tests/support/run_unprivileged.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"
#include "tests/ui/program_run.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t ATTACKER = 65534;  // nobody
// MakeFolder gives this group to any folder whose owner is not root, so a folder handed to nobody
// is nobody's by both owner and group.
constexpr gid_t ATTACKER_GROUP = 65534;

// Expands to a bare if whose body is GTEST_SKIP, which returns from the test body, so it must
// stand as the first statement of a test; having no braces, an else written right after it would
// attach to this if.
#define SKIP_UNLESS_ROOT() \
    if (::geteuid() != 0)  \
    GTEST_SKIP() << "needs root: the attacks are made by another user (nobody) against root's quarantine"

// An infected file longer than the signature's 256-byte window.
std::string LongInfectedBytes(const std::string& tail)
{
    // The result is InfectedBytes() followed by 248 NUL bytes and then tail, so every variant
    // keeps the same infected head and differs only past it, as "first" and "second" or a file's
    // index followed by 100000 'x' do below.
    return InfectedBytes() + std::string(248, '\0') + tail;
}

// Missing parent folders are made first, so a test can plant at any depth; the folders and the
// file belong to whoever runs the test.
void Plant(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    WriteWholeFile(path, bytes);
}

// lstat reports a symbolic link as itself, not its target; masking with 07777 keeps the
// permission, setuid, setgid and sticky bits and drops the file type, so a sticky folder open to
// all gives 01777. A failed lstat leaves info zeroed and gives 0.
mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Like ModeOf, this reads the link itself; a missing path gives uid 0, the same as root.
uid_t OwnerOf(const fs::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_uid;
}

// One JSON document per line, as the scan's --json output writes them; a line that is not JSON, an
// empty one included, makes parse throw and fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The rows of `orvane quarantine list`, the header left out: name, state,
// size, time, detection, path.
std::vector<std::vector<std::string>> ListedRows(const fs::path& quarantine, const fs::path& home)
{
    // A failed listing is reported but still parsed, so the test goes on with whatever rows were
    // printed.
    ProgramResult listed = RunProgram({"quarantine", "list", quarantine.string()}, home);
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(listed.out);
    std::string line;
    std::getline(in, line);
    EXPECT_TRUE(std::regex_search(line, std::regex("^NAME +STATE +SIZE +TIME +DETECTION +PATH$"))) << line;
    // The groups are the entry name (16 lowercase hex digits), the state, the size and the time,
    // each after two spaces, and then the detection, then the path as the rest of the line, so a
    // path with spaces still fits.
    std::regex row(R"(^([0-9a-f]{16})  (\S+) +(\d+)  (\S+)  (\S+) +(.*)$)");
    while (std::getline(in, line)) {
        std::smatch match;
        // A line that does not match fails the test but is still pushed: after a failed
        // regex_match every group is empty, so callers reading row[5] get an empty string, not an
        // index out of range.
        EXPECT_TRUE(std::regex_match(line, match, row)) << line;
        rows.push_back({match[1], match[2], match[3], match[4], match[5], match[6]});
    }
    return rows;
}

// A folder of root's (0755) for a case, removed with it; mounts below it are
// detached first.
class CaseFolder {
public:
    // mkdtemp makes the folder 0700; opening it to 0755 lets nobody, run through RunUnprivileged,
    // pass through it to the folders the cases lay out below.
    CaseFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "orvane-quarantine-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        ::chmod(m_path.c_str(), 0755);
    }
    // Mounts are detached lazily before removal, so remove_all neither walks into a bind-mounted
    // quarantine nor meets a busy mount point; failures of either step are ignored.
    ~CaseFolder()
    {
        for (const fs::path& mount : m_mounts)
            ::umount2(mount.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }
    // Call right after a successful mount, so the destructor detaches it before removing the
    // folder.
    void Mounted(const fs::path& mount) { m_mounts.push_back(mount); }

private:
    fs::path m_path;
    std::vector<fs::path> m_mounts;
};

// Only the last folder gets the mode and owner; parents made on the way keep the defaults. For
// example, MakeFolder(p, 0700, ATTACKER) gives a folder that only nobody may enter.
void MakeFolder(const fs::path& path, mode_t mode, uid_t owner = 0)
{
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
    ::chown(path.c_str(), owner, owner == 0 ? 0 : ATTACKER_GROUP);
}

// ---------------------------------------------------------------------------
// The folder rule: root's scan takes a quarantine folder only when it made
// it or it is root's alone, through folders no one else can change, and it
// never changes an existing folder.

struct FolderCase {
    // Also used as the generated test name, so it must hold only letters and digits.
    const char* name;
    void (*layOut)(const fs::path& base);  // as root and, where it matters, nobody
    const char* quarantine;                // below base
    const char* err;                       // a part of standard error; empty when the scan may use it
    const char* watched;                   // a folder below base whose mode must stay
    // Compared whole with ModeOf, the sticky bit included, both when the scan refuses and when it
    // succeeds.
    mode_t watchedMode;
};

// Found by argument-dependent lookup in this namespace, so googletest prints the case's name, not
// its raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class FolderRuleAttack : public testing::TestWithParam<FolderCase> {};

// Root runs the scan with the quarantine path of the case; the case's layout decides whether the
// scan may take that folder.
TEST_P(FolderRuleAttack, TakesOnlyAFolderOfItsOwn)
{
    SKIP_UNLESS_ROOT();
    const FolderCase& c = GetParam();
    CaseFolder base;
    // The layout runs as root; where nobody must own or make something, the case's lambda does
    // that through RunUnprivileged.
    c.layOut(base.Path());
    fs::path tree = base.Path() / "tree";
    Plant(tree / "love.vbs", InfectedBytes());
    fs::path quarantine = base.Path() / c.quarantine;

    // The home is the case folder, so the program's own files stay inside what the destructor
    // removes.
    ProgramResult result = RunProgram({"scan", "--move", quarantine.string(), tree.string()}, base.Path());

    // This is checked whether the scan takes the folder or refuses it: the scan must not make an
    // existing folder usable by changing its mode.
    EXPECT_EQ(ModeOf(base.Path() / c.watched), c.watchedMode) << "a folder's mode was changed";
    // An empty err marks a folder the scan may use: the scan then exits 1 having moved the file,
    // and the quarantine is 0700.
    if (*c.err == '\0') {
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_EQ(ModeOf(quarantine), 0700u);
        EXPECT_FALSE(fs::exists(tree / "love.vbs"));
        return;
    }
    // When it refuses, the scan exits 2, names the reason on standard error and leaves the
    // infected file as it was.
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(ReadWholeFile(tree / "love.vbs"), InfectedBytes());
}

// Each case differs from a usable layout in one point. The last case, a new folder inside a
// root-owned sticky folder open to all, is the only one the scan must accept.
INSTANTIATE_TEST_SUITE_P(
    Attack, FolderRuleAttack,
    testing::Values(
        FolderCase{"StickyFolderOpenToAll", [](const fs::path& base) { MakeFolder(base / "q", 01777); }, "q",
                   "is open to other users (mode 1777)", "q", 01777},
        FolderCase{"ExistingFolderOthersCanRead", [](const fs::path& base) { MakeFolder(base / "q", 0755); }, "q",
                   "is open to other users (mode 0755)", "q", 0755},
        FolderCase{"FolderOfAnotherUser", [](const fs::path& base) { MakeFolder(base / "q", 0700, ATTACKER); }, "q",
                   "belongs to another user", "q", 0700},
        FolderCase{"LinkToRootsFolderOnTheWay",
                   [](const fs::path& base) {
                       // roots is root's and readable by all, and pub is open to all with the
                       // sticky bit, so nobody can make pub/p lead into roots; roots is the
                       // watched folder, whose 0755 must stay.
                       MakeFolder(base / "roots", 0755);
                       MakeFolder(base / "pub", 01777);
                       // The link is made as nobody, so it is nobody's own link inside a folder
                       // that root owns.
                       ASSERT_EQ(RunUnprivileged(
                                     [&] { return ::symlink((base / "roots").c_str(), (base / "pub" / "p").c_str()); }),
                                 0);
                   },
                   "pub/p/q", "which is a symbolic link or no folder", "roots", 0755},
        FolderCase{"FolderAboveOfAnotherUser", [](const fs::path& base) { MakeFolder(base / "pub", 0755, ATTACKER); },
                   "pub/q", "which other users can change", "pub", 0755},
        FolderCase{"FolderAboveGroupWritable", [](const fs::path& base) { MakeFolder(base / "pub", 0775); }, "pub/q",
                   "which other users can change", "pub", 0775},
        FolderCase{"MadeInAStickyFolderOfRoots", [](const fs::path& base) { MakeFolder(base / "pub", 01777); }, "pub/q",
                   "", "pub", 01777}),
    [](const testing::TestParamInfo<FolderCase>& run) { return std::string(run.param.name); });

// Nothing is made behind a link on the way.
TEST(Attack, NoFolderIsMadeBehindALink)
{
    SKIP_UNLESS_ROOT();
    CaseFolder base;
    MakeFolder(base.Path() / "roots", 0755);
    MakeFolder(base.Path() / "pub", 01777);
    // Made by root and then handed over with lchown, which changes the link itself and not roots,
    // the link ends up as if nobody had made it.
    ASSERT_EQ(::symlink((base.Path() / "roots").c_str(), (base.Path() / "pub" / "p").c_str()), 0);
    ASSERT_EQ(::lchown((base.Path() / "pub" / "p").c_str(), ATTACKER, ATTACKER_GROUP), 0);
    Plant(base.Path() / "tree" / "love.vbs", InfectedBytes());

    // The quarantine path needs two new folders, new and q, below the link.
    ProgramResult result = RunProgram(
        {"scan", "--move", (base.Path() / "pub" / "p" / "new" / "q").string(), (base.Path() / "tree").string()},
        base.Path());

    EXPECT_EQ(result.status, 2);
    // An empty roots shows that neither new nor q was made through the link.
    EXPECT_TRUE(fs::is_empty(base.Path() / "roots"));
}

// ---------------------------------------------------------------------------
// Restore trusts a manifest only in a quarantine of root's alone, written by
// root alone, and names that are its own; a file goes back only to its
// recorded owner, and only where that owner could have made it.

struct RestoreCase {
    const char* name;
    // Changes the quarantine at q, holding the entry of base/roots/love.vbs
    // (root's, moved), for the attack; the operands of the restore follow.
    void (*attack)(const fs::path& base, const fs::path& q);
    // The expected exit status of the restore that follows the case's change.
    int status;
    const char* err;  // a part of standard error
};

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

// A manifest line that sends nobody's bytes to a file of root's.
void ForgeLine(const fs::path& q, const fs::path& target, const std::string& name)
{
    // The line is joined from plain strings with no escaping, so target and name must hold no
    // quote or backslash. It claims root as owner (uid and gid 0) and mode 420, which is 0644 in
    // octal.
    std::string line = R"({"name":")" + name + R"(","path":")" + target.string() + R"(","shown_path":")" +
                       target.string() +
                       R"(","detection":"VBS.LoveLetter.A","size":7,"sha256":"0000","mode":420,"uid":0,"gid":0,)"
                       R"("time":"2026-01-01T00:00:00Z"})" +
                       "\n";
    // The temporary stream opens in append mode, writes the one line and closes at the end of the
    // statement, adding an entry after the genuine ones.
    std::ofstream(q / "manifest.jsonl", std::ios::app) << line;
}

class RestoreAttack : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreAttack, WritesNothingOfTheAttackers)
{
    SKIP_UNLESS_ROOT();
    const RestoreCase& c = GetParam();
    CaseFolder base;
    // roots holds love.vbs, which the scan moves into the quarantine, and rootfile, which the
    // restore must never read or replace.
    MakeFolder(base.Path() / "roots", 0755);
    Plant(base.Path() / "roots" / "love.vbs", InfectedBytes());
    Plant(base.Path() / "roots" / "rootfile", "root's own");
    fs::path q = base.Path() / "q";
    // Status 1 here means the file was found and moved, so q holds one genuine entry of root's
    // before the change.
    ASSERT_EQ(
        RunProgram({"scan", "--move", q.string(), (base.Path() / "roots" / "love.vbs").string()}, base.Path()).status,
        1);
    c.attack(base.Path(), q);

    // With no names after the quarantine, the restore takes every entry in the manifest.
    ProgramResult result = RunProgram({"restore", q.string()}, base.Path());

    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    // Every forged line targets roots/cron, so that file must not exist whatever status the
    // restore ends with.
    EXPECT_FALSE(fs::exists(base.Path() / "roots" / "cron")) << "nobody's bytes were written as root";
    // The NameGoingUp line names q/../roots/rootfile as its stored file, so rootfile must stay
    // where it is with its bytes.
    EXPECT_EQ(ReadWholeFile(base.Path() / "roots" / "rootfile"), "root's own");
}

INSTANTIATE_TEST_SUITE_P(Attack, RestoreAttack,
                         testing::Values(RestoreCase{"QuarantineOpenedToAll",
                                                     [](const fs::path& base, const fs::path& q) {
                                                         ::chmod(q.c_str(), 01777);
                                                         // With q opened to 01777, nobody writes a payload
                                                         // and appends a line of its own; the restore must
                                                         // refuse the whole quarantine.
                                                         RunUnprivileged([&] {
                                                             WriteWholeFile(q / "payload", "nobody's");
                                                             ForgeLine(q, base / "roots" / "cron", "payload");
                                                             return 0;
                                                         });
                                                     },
                                                     2, "is open to other users (mode 1777)"},
                                         RestoreCase{"ManifestOfAnotherUser",
                                                     [](const fs::path& base, const fs::path& q) {
                                                         // Root appends a well-formed line and then gives the
                                                         // manifest to nobody, so ownership alone must make
                                                         // the restore refuse.
                                                         ForgeLine(q, base / "roots" / "cron", "0123456789abcdef");
                                                         ::chown((q / "manifest.jsonl").c_str(), ATTACKER,
                                                                 ATTACKER_GROUP);
                                                     },
                                                     2, "belongs to another user or others may write in it"},
                                         RestoreCase{"ManifestOthersMayWrite",
                                                     [](const fs::path&, const fs::path& q) {
                                                         ::chmod((q / "manifest.jsonl").c_str(), 0666);
                                                     },
                                                     2, "belongs to another user or others may write in it"},
                                         RestoreCase{"NameGoingUp",
                                                     [](const fs::path& base, const fs::path& q) {
                                                         // The name leaves q through "..". The restore still
                                                         // exits 0, counting that line as no record rather
                                                         // than refusing the whole manifest.
                                                         ForgeLine(q, base / "roots" / "cron", "../roots/rootfile");
                                                     },
                                                     0, "1 line(s) of its manifest.jsonl are no record"}),
                         [](const testing::TestParamInfo<RestoreCase>& run) { return std::string(run.param.name); });

// A file of nobody's found in a folder of root's that nobody cannot write in
// goes back there only by root's choice: with --to, to a folder of root's.
TEST(Attack, RestoreWritesOnlyWhereTheOwnerCouldHave)
{
    SKIP_UNLESS_ROOT();
    CaseFolder base;
    MakeFolder(base.Path() / "roots", 0755);
    fs::path file = base.Path() / "roots" / "love.vbs";
    Plant(file, InfectedBytes());
    ::chown(file.c_str(), ATTACKER, ATTACKER_GROUP);
    fs::path q = base.Path() / "q";
    ASSERT_EQ(RunProgram({"scan", "--move", q.string(), file.string()}, base.Path()).status, 1);

    ProgramResult refused = RunProgram({"restore", q.string()}, base.Path());
    // safe is made only after the first restore, as a folder of root's alone, as --to requires.
    MakeFolder(base.Path() / "safe", 0700);
    ProgramResult elsewhere = RunProgram({"restore", "--to", (base.Path() / "safe").string(), q.string()}, base.Path());

    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, file.string() +
                               ": not restored: its owner (uid 65534) could not have made it in its "
                               "folder: put it elsewhere with --to\n");
    // The refused file is not put back in roots.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_EQ(elsewhere.out,
              file.string() + ": Restored to " + (base.Path() / "safe" / "love.vbs").string() + "\nRestored: 1\n");
    // Written into root's folder by --to, the restored file still keeps its recorded owner,
    // nobody.
    EXPECT_EQ(OwnerOf(base.Path() / "safe" / "love.vbs"), ATTACKER);
}

// A quarantine that the sweep reaches again, through a bind mount inside the
// tree, is left out: nothing in it is moved a second time.
TEST(Attack, AQuarantineReachedThroughABindMountIsLeftOut)
{
    SKIP_UNLESS_ROOT();
    CaseFolder base;
    fs::path q = base.Path() / "q";
    fs::path tree = base.Path() / "tree";
    Plant(base.Path() / "first.vbs", InfectedBytes());
    // The first entry comes from a file outside tree, so q holds stored infected bytes before the
    // sweep.
    ASSERT_EQ(RunProgram({"scan", "--move", q.string(), (base.Path() / "first.vbs").string()}, base.Path()).status, 1);
    fs::create_directories(tree / "view");
    // Binding q at tree/view makes a sweep of tree reach q's stored files again.
    if (::mount(q.c_str(), (tree / "view").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    base.Mounted(tree / "view");
    Plant(tree / "love.vbs", InfectedBytes());

    ProgramResult result = RunProgram({"scan", "--move", q.string(), tree.string()}, base.Path());

    EXPECT_EQ(result.status, 1) << result.out << result.err;
    // The bound quarantine is counted once as excluded, not scanned.
    EXPECT_NE(result.out.find("\nExcluded: 1\n"), std::string::npos) << result.out;
    std::vector<std::vector<std::string>> rows = ListedRows(q, base.Path());
    // Exactly two entries: first.vbs and love.vbs. Nothing reached through view was moved a second
    // time; the rows follow the order of the moves.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][5], (base.Path() / "first.vbs").string());
    EXPECT_EQ(rows[1][5], (tree / "love.vbs").string());
    for (const std::vector<std::string>& row : rows)
        EXPECT_EQ(row[1], "moved");
}

// ---------------------------------------------------------------------------
// The journal: a kill at any moment of a move leaves every file in its place
// or a whole entry that restore puts back. The runs kill the scan after
// ever more lines of its journal, up to about half its moves.

TEST(Journal, AKillMidMoveLeavesEveryFileInPlaceOrRestorable)
{
    constexpr int RUNS = 20;
    constexpr int FILES = 30;
    constexpr std::size_t LINE_BYTES = 300;  // fewer than any line of the journal here
    int nInPlace = 0, nMoved = 0, nUnfinished = 0;
    for (int run = 0; run < RUNS; ++run) {
        TempFolder home;
        fs::path tree = home.Path() / "tree";
        fs::path q = home.Path() / "q";
        std::vector<std::string> contents;
        for (int i = 0; i < FILES; ++i) {
            contents.push_back(LongInfectedBytes(std::to_string(i) + std::string(100000, 'x')));
            Plant(tree / ("f" + std::to_string(i) + ".vbs"), contents.back());
        }
        {
            // Killed once the journal holds about `run` lines, so the kills
            // fall at every step of the moves.
            ProgramRun scan({"scan", "--quiet", "--move", q.string(), tree.string()}, home.Path());
            // Each journal line exceeds LINE_BYTES, so the threshold of run × 450 bytes is met
            // after at most 1.5 × run lines. For example, run 10 gives 4500 bytes, reached within
            // 15 lines, and run 0 kills as soon as the journal exists.
            std::size_t nBytes = static_cast<std::size_t>(run) * 3 * LINE_BYTES / 2;
            WaitUntil(
                [&] {
                    struct stat info {};
                    return ::stat((q / "manifest.jsonl").c_str(), &info) == 0 &&
                           static_cast<std::size_t>(info.st_size) >= nBytes;
                },
                "the journal to grow", std::chrono::milliseconds(0));
            // SIGKILL gives the scan no chance to finish or tidy up. Finish only reaps it; its
            // result is not checked.
            scan.Signal(SIGKILL);
            scan.Finish();
        }
        // Killed before the journal existed, no file can have moved, so all of them count as in
        // place.
        if (!fs::exists(q / "manifest.jsonl")) {
            nInPlace += FILES;
            continue;
        }
        // Each listed entry must have its original path still present or be in the moved state;
        // unfinished entries are counted for the summary.
        for (const std::vector<std::string>& row : ListedRows(q, home.Path())) {
            bool bInPlace = fs::exists(row[5]);
            EXPECT_TRUE(bInPlace || row[1] == "moved") << row[5] << " is neither in place nor restorable";
            nUnfinished += row[1] == "unfinished";
        }
        ProgramResult restored = RunProgram({"restore", q.string()}, home.Path());
        EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
        int nBack = 0;
        // The count is read from the last "Restored: N" line; without one, nBack stays 0 and every
        // file counts as in place.
        std::size_t last = restored.out.rfind("Restored: ");
        if (last != std::string::npos)
            std::sscanf(restored.out.c_str() + last, "Restored: %d", &nBack);
        nMoved += nBack;
        nInPlace += FILES - nBack;
        // Each file must end up with its own contents. The distinct tail per file would show a
        // file restored under another file's name.
        for (int i = 0; i < FILES; ++i)
            EXPECT_EQ(ReadWholeFile(tree / ("f" + std::to_string(i) + ".vbs")), contents[i]) << "run " << run;
    }
    // A summary for the log only; nothing here is asserted.
    std::printf(
        "kill -9 mid-move, %d runs of %d files: %d files in place, %d restored from the quarantine, %d "
        "unfinished entries (the file in place)\n",
        RUNS, FILES, nInPlace, nMoved, nUnfinished);
}

// A full disk under the quarantine, before the journal's line or during the
// copy, leaves the original in place and says so.
TEST(Journal, AFullQuarantineDiskLeavesTheOriginalAndSaysSo)
{
    SKIP_UNLESS_ROOT();
    // The two runs leave 0 bytes and 16384 bytes free; the infected file planted later is over
    // 200000 bytes, so its copy cannot fit in either run.
    for (long long nLeftFree : {0LL, 16384LL}) {
        CaseFolder base;
        fs::path mount = base.Path() / "small";
        fs::create_directory(mount);
        // A 1 MiB tmpfs owned by root and mode 0755 acts as the small quarantine disk.
        if (::mount("orvane-test", mount.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        base.Mounted(mount);
        fs::path q = mount / "q";
        Plant(base.Path() / "clean" / "letter.txt", "dear friend");
        // Scanning a clean folder moves nothing but leaves the quarantine on the small disk before
        // it is filled.
        ASSERT_EQ(RunProgram({"scan", "--move", q.string(), (base.Path() / "clean").string()}, base.Path()).status, 0);
        {
            // Each 4096-byte block is flushed, so the write fails as soon as the disk is full and
            // the loop ends; the stream closes at the end of the block.
            std::ofstream filler(mount / "filler", std::ios::binary);
            std::string block(4096, 'f');
            while (filler.write(block.data(), block.size()))
                filler.flush();
        }
        std::error_code ec;
        // Shrinking the filler frees nLeftFree bytes; with 0 the disk stays full. A failed resize
        // is ignored.
        fs::resize_file(mount / "filler", fs::file_size(mount / "filler") - nLeftFree, ec);
        fs::path file = base.Path() / "tree" / "love.vbs";
        Plant(file, LongInfectedBytes(std::string(200000, 'x')));

        ProgramResult result = RunProgram({"scan", "--move", q.string(), file.string()}, base.Path());

        EXPECT_EQ(result.status, 2) << result.out << result.err;
        EXPECT_NE(result.out.find(file.string() + ": Not deleted: it could not be moved to quarantine: disk full\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(ReadWholeFile(file), LongInfectedBytes(std::string(200000, 'x')));
        // Any entry left behind must be unfinished; there may be none at all.
        for (const std::vector<std::string>& row : ListedRows(q, base.Path()))
            EXPECT_EQ(row[1], "unfinished") << "with " << nLeftFree << " bytes free";
        ProgramResult restored = RunProgram({"restore", q.string()}, base.Path());
        // Without a moved entry there is nothing to put back.
        EXPECT_EQ(restored.out, "Restored: 0\n") << restored.err;
    }
}

// ---------------------------------------------------------------------------
// Listing and restoring: rows name the entry, the listing shows every entry
// and its state, restore takes entry names and original paths (the newest
// entry of a path), --to, and says what was restored already.

struct RestoreStep {
    const char* name;
    std::vector<std::string>
        arguments;  // after "restore"; {Q}, {TREE}, {DEST}, {OPEN} and the entries {a1}, {a2}, {b} replaced
    // The expected exit status; out and err are compared whole after replacement.
    int status;
    std::string out;  // likewise replaced
    std::string err;
};

// Each key is replaced at every occurrence, in the map's key order. The search resumes after the
// inserted value, so a value that holds its own key is not replaced again. For example,
// "{TREE}/a.vbs" with {TREE} set to /tmp/x/tree becomes /tmp/x/tree/a.vbs.
std::string Replaced(std::string text, const std::map<std::string, std::string>& words)
{
    for (const auto& [word, value] : words)
        for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += value.size())
            text.replace(at, word.size(), value);
    return text;
}

TEST(Quarantine, ListsAndRestoresByEntryAndByPath)
{
    TempFolder home;
    fs::path tree = home.Path() / "tree";
    fs::path q = home.Path() / "q";
    Plant(tree / "a.vbs", LongInfectedBytes("first"));
    Plant(tree / "b.vbs", InfectedBytes());
    // b.vbs is read-only before the scan; the end of the test checks that the restore gives this
    // mode back.
    fs::permissions(tree / "b.vbs", static_cast<fs::perms>(0444));
    ProgramResult first = RunProgram({"scan", "--json", "--move", q.string(), tree.string()}, home.Path());
    // A new a.vbs scanned alone makes a third entry for the same path, the newest one.
    Plant(tree / "a.vbs", LongInfectedBytes("second"));
    ProgramResult second = RunProgram({"scan", "--move", q.string(), (tree / "a.vbs").string()}, home.Path());
    ASSERT_EQ(first.status, 1) << first.err;
    ASSERT_EQ(second.status, 1) << second.err;

    std::vector<std::vector<std::string>> rows = ListedRows(q, home.Path());
    ASSERT_EQ(rows.size(), 3u);
    std::map<std::string, std::string> nameOf;  // a.vbs moved first as "a1", then as "a2"; b.vbs as "b"
    // Among the first scan's moved events, the one for a.vbs names "a1" and the other names "b".
    for (const nlohmann::json& line : JsonLines(first.out))
        if (line["event"] == "moved")
            nameOf[line["linux_path"] == (tree / "a.vbs").string() ? "a1" : "b"] = line["quarantine_name"];
    std::smatch row;
    // The second scan is in text mode, so its entry name is taken from the "Moved to quarantine
    // as" line.
    ASSERT_TRUE(std::regex_search(second.out, row, std::regex(": Moved to quarantine as ([0-9a-f]{16})\n")))
        << second.out;
    nameOf["a2"] = row[1];
    for (const std::vector<std::string>& listed : rows) {
        EXPECT_EQ(listed[1], "moved");
        EXPECT_EQ(listed[4], "VBS.LoveLetter.A");
        EXPECT_TRUE(std::regex_match(listed[3], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << listed[3];
    }
    // The listing is in the order of the moves, so the third row is the second scan's entry, with
    // the size of the "second" contents.
    EXPECT_EQ(rows[2][0], nameOf["a2"]);
    EXPECT_EQ(rows[2][5], (tree / "a.vbs").string());
    EXPECT_EQ(rows[2][2], std::to_string(LongInfectedBytes("second").size()));

    fs::path dest = home.Path() / "dest";
    // Both folders belong to the user running the test, so these steps need no root; only their
    // modes differ.
    MakeFolder(dest, 0700, ::geteuid());
    fs::path open = home.Path() / "open";
    MakeFolder(open, 0755, ::geteuid());
    std::map<std::string, std::string> words = {
        {"{a1}", nameOf["a1"]},    {"{a2}", nameOf["a2"]},    {"{b}", nameOf["b"]},     {"{Q}", q.string()},
        {"{TREE}", tree.string()}, {"{DEST}", dest.string()}, {"{OPEN}", open.string()}};
    // The steps run in order, each on the state the previous one left. A path takes its newest
    // entry, so a second restore by path reports it done rather than falling back to a1. An
    // unknown name still prints "Restored: 0". --to into a folder open to others is refused before
    // anything happens, and a1 goes to dest because a2's contents already hold its path.
    const RestoreStep steps[] = {
        {"by path, the newest entry", {"{Q}", "{TREE}/a.vbs"}, 0, "{TREE}/a.vbs: Restored\nRestored: 1\n", ""},
        {"by path again", {"{Q}", "{TREE}/a.vbs"}, 0, "{TREE}/a.vbs: already restored\nRestored: 0\n", ""},
        {"by entry name", {"{Q}", "{b}"}, 0, "{TREE}/b.vbs: Restored\nRestored: 1\n", ""},
        {"a name not in it",
         {"{Q}", "0000000000000000"},
         2,
         "Restored: 0\n",
         "orvane: '0000000000000000' is not in the quarantine's manifest\n"},
        {"into a folder open to others",
         {"--to", "{OPEN}", "{Q}", "{a1}"},
         2,
         "",
         "orvane: --to: '{OPEN}' is open to other users (mode 0755): it must be a folder of yours alone, as mode "
         "0700; Orvane changes no folder's mode\n"},
        {"into a folder of one's own",
         {"--to", "{DEST}", "{Q}", "{a1}"},
         0,
         "{TREE}/a.vbs: Restored to {DEST}/a.vbs\nRestored: 1\n",
         ""},
        {"everything, once all are back", {"{Q}"}, 0, "Restored: 0\n", ""},
    };
    for (const RestoreStep& step : steps) {
        std::vector<std::string> arguments = {"restore"};
        // Each argument is replaced on its own, so a path with spaces stays a single argument.
        for (const std::string& argument : step.arguments)
            arguments.push_back(Replaced(argument, words));
        ProgramResult result = RunProgram(arguments, home.Path());
        EXPECT_EQ(result.status, step.status) << step.name;
        EXPECT_EQ(result.out, Replaced(step.out, words)) << step.name;
        EXPECT_EQ(result.err, Replaced(step.err, words)) << step.name;
    }
    // a.vbs holds the newest entry's contents, and dest holds the older entry's.
    EXPECT_EQ(ReadWholeFile(tree / "a.vbs"), LongInfectedBytes("second"));
    EXPECT_EQ(ReadWholeFile(dest / "a.vbs"), LongInfectedBytes("first"));
    EXPECT_EQ(ModeOf(tree / "b.vbs"), 0444u) << "the mode is the one before the scan made the file writable";
    // At the end every entry is listed as restored.
    for (const std::vector<std::string>& listed : ListedRows(q, home.Path()))
        EXPECT_EQ(listed[1], "restored");
}

}  // namespace
