// Whole scans of trees built to trip a sweep: link loops, links out of the
// drive, special files, locked directories, files that change underfoot,
// names Windows cannot hold, case twins, and very long, wide and deep trees.
// Each must end, delete exactly the infected files it can reach and leave
// everything else as it was.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dialog_harness.h"
#include "tests/support/scan_session.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

namespace {

// Bytes no scan should flag; files written with them must stay.
const std::string CLEAN = "Dear friend, here is the letter you asked for.\n";

// Creates missing parent folders, so a case can name a deep path in one call; an existing file is
// overwritten.
void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is whole before
    // the caller's next step, such as the rename in Racer::Run.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry below root, links not followed, with its kind and, for a
// readable regular file, its bytes.
std::map<fs::path, std::string> Snapshot(const fs::path& root)
{
    // Keyed by path relative to root, like drive_c/loop/self, the same form the cases return, so
    // those strings can be erased from it.
    std::map<fs::path, std::string> entries;
    std::error_code ec;
    // Errors go to ec instead of throwing; a locked folder is still recorded as an entry, but its
    // contents are passed over rather than ending the walk.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The link's own status, so loops and links out of the drive are recorded as links and
        // never read through.
        fs::file_status status = it->symlink_status(ec);
        std::string kind = std::to_string(int(status.type()));
        if (status.type() == fs::file_type::regular)
            kind += ":" + ReadWholeFile(it->path());
        else if (status.type() == fs::file_type::symlink)
            kind += ":" + fs::read_symlink(it->path(), ec).string();
        entries.emplace(it->path().lexically_relative(root), kind);
    }
    return entries;
}

// Changes C:\race while the sweep runs: a file that comes and goes, and one
// whose bytes are swapped between clean and infected.
class Racer {
public:
    // The thread starts in the initializer list; m_thread is declared last, so m_directory and
    // m_stop are set before Run first reads them.
    explicit Racer(const fs::path& directory) : m_directory(directory), m_thread([this] { Run(); }) {}
    // Joins before removing its three files; the snapshot taken before the Racer existed holds
    // none of them, so removing them lets the later snapshot match.
    ~Racer()
    {
        m_stop = true;
        m_thread.join();
        std::error_code ec;
        fs::remove(m_directory / "blink.vbs", ec);
        fs::remove(m_directory / "flip.vbs", ec);
        fs::remove(m_directory / "flip.tmp", ec);
    }

private:
    void Run()
    {
        // Each round blink.vbs appears infected and goes away; flip.vbs is replaced by renaming
        // flip.tmp over it, so it is always whole: clean on even rounds, infected on odd ones.
        for (int round = 0; !m_stop; round++) {
            Write(m_directory / "blink.vbs", InfectedBytes());
            std::error_code ec;
            fs::remove(m_directory / "blink.vbs", ec);
            Write(m_directory / "flip.tmp", round % 2 ? InfectedBytes() : CLEAN);
            fs::rename(m_directory / "flip.tmp", m_directory / "flip.vbs", ec);
        }
    }

    fs::path m_directory;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Case {
    const char* name;
    // Builds the tree in the machine (C: is machine.DriveC()); gives the
    // paths, relative to the machine root, that the scan must delete.
    std::function<std::vector<std::string>(TempMachine&)> build;
    bool race = false;
};

// Table rows print as their names in test listings.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Deep("d", 3) gives "d/d/d/", ready for a file name to be appended.
std::string Deep(const std::string& component, int levels)
{
    std::string path;
    for (int i = 0; i < levels; i++)
        path += component + "/";
    return path;
}

class HostileTreeTest : public ::testing::TestWithParam<Case> {
protected:
    // The worker inherits this thread's rights: locked directories stay
    // locked for tests run by root.
    static void SetUpTestSuite()
    {
        PrepareHeadlessProgram();
        DropPermissionOverrides();
    }
};

TEST_P(HostileTreeTest, EndsAndDeletesOnlyInfectedFiles)
{
    const Case& c = GetParam();
    TempMachine machine{"winxp"};
    std::vector<std::string> gone = c.build(machine);
    std::map<fs::path, std::string> before = Snapshot(machine.Root());
    // system.reg is left out of both snapshots, so only the swept tree is compared.
    before.erase("system.reg");

    CScannerDlg dlg;
    FinalBox box;
    std::vector<std::pair<std::string, std::string>> rows;
    {
        // Declared inside this block, so the Racer has stopped and removed its files before the
        // snapshot after the scan.
        std::unique_ptr<Racer> racer;
        if (c.race)
            racer = std::make_unique<Racer>(machine.DriveC() / "race");
        RunWithDialog(dlg, [&] {
            box = RunScan(dlg);
            rows = ResultRows(dlg);
        });
    }

    std::map<fs::path, std::string> after = Snapshot(machine.Root());
    after.erase("system.reg");
    std::map<fs::path, std::string> expected = before;
    for (const std::string& path : gone) {
        // erase returns 1 only for a planted path; what remains in expected is exactly what after
        // must hold.
        EXPECT_EQ(expected.erase(path), 1u) << path << " was not planted";
        // symlink_status does not follow links, so a dangling link left at the path still counts
        // as there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(machine.Root() / path))) << path << " is still there";
    }
    EXPECT_EQ(after, expected) << "everything but the deleted files stays as it was";

    EXPECT_EQ(box.caption, "Information");
    if (!c.race) {
        // Two rows per deleted file, every second one saying Deleted: three files give six rows,
        // checked at 1, 3 and 5. A racing scan may or may not meet the Racer's files, so its rows
        // go uncounted.
        EXPECT_EQ(rows.size(), 2 * gone.size());
        for (size_t i = 1; i < rows.size(); i += 2)
            EXPECT_EQ(rows[i].second, "Deleted");
    }
}

std::vector<std::string> LinkLoops(TempMachine& machine)
{
    fs::path loop = machine.DriveC() / "loop";
    fs::create_directories(loop);
    // Links to the folder itself, to its parent and to the host's root, and two file links
    // pointing at each other; only the file under inside is deleted.
    fs::create_directory_symlink(".", loop / "self");
    fs::create_directory_symlink("..", loop / "up");
    fs::create_directory_symlink("/", loop / "host-root");
    fs::create_symlink("b.vbs", loop / "a.vbs");
    fs::create_symlink("a.vbs", loop / "b.vbs");
    Write(loop / "inside" / "love.vbs", InfectedBytes());
    return {"drive_c/loop/inside/love.vbs"};
}

std::vector<std::string> LinksOutOfTheDrive(TempMachine& machine)
{
    // outside lies beside drive_c under the machine root, so it is in both snapshots, and its
    // infected file, reached by absolute, folder and relative links, must survive; nothing is
    // deleted and no rows are expected.
    fs::path outside = machine.Root() / "outside";
    Write(outside / "love.vbs", InfectedBytes());
    fs::create_symlink(outside / "love.vbs", machine.DriveC() / "link.vbs");
    fs::create_directory_symlink(outside, machine.DriveC() / "linkdir");
    fs::create_symlink("../outside/love.vbs", machine.DriveC() / "relative.vbs");
    return {};
}

std::vector<std::string> SpecialFiles(TempMachine& machine)
{
    fs::path special = machine.DriveC() / "special";
    fs::create_directories(special);
    // Opening a fifo for reading waits for a writer, so a scan that opened it would not end.
    mkfifo((special / "fifo.vbs").c_str(), 0644);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = (special / "sock.vbs").string();
    // The zeroed address and a copy of at most size minus one bytes keep sun_path terminated; a
    // longer path is cut, and the bind check names it.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << socketPath;
    close(sock);
    // Only when this system allows it: the null device under a worm's name.
    mknod((special / "null.vbs").c_str(), S_IFCHR | 0666, makedev(1, 3));
    Write(special / "zz-love.vbs", InfectedBytes());
    return {"drive_c/special/zz-love.vbs"};
}

std::vector<std::string> LockedEntries(TempMachine& machine)
{
    fs::path c = machine.DriveC();
    Write(c / "sealed" / "love.vbs", InfectedBytes());
    chmod((c / "sealed").c_str(), 0);
    Write(c / "blind" / "love.vbs", InfectedBytes());
    // Mode 0 above blocks both listing and entering; 0300 gives write and search but not read, so
    // the names here cannot be listed.
    chmod((c / "blind").c_str(), 0300);
    Write(c / "unreadable.vbs", InfectedBytes());
    chmod((c / "unreadable.vbs").c_str(), 0);
    Write(c / "open" / "love.vbs", InfectedBytes());
    return {"drive_c/open/love.vbs"};
}

std::vector<std::string> RacingFiles(TempMachine& machine)
{
    // The Racer never touches these two: the clean one must stay and the infected one must be
    // deleted while the folder changes around them.
    Write(machine.DriveC() / "race" / "keep.txt", CLEAN);
    Write(machine.DriveC() / "race" / "still.vbs", InfectedBytes());
    return {"drive_c/race/still.vbs"};
}

std::vector<std::string> UnwindowsNames(TempMachine& machine)
{
    fs::path odd = machine.DriveC() / "odd";
    std::vector<std::string> gone;
    // Backslash, colon, control bytes, bytes that are not valid UTF-8, and wildcard, quote, angle
    // and pipe characters are all legal in a Linux name; each name gets an infected file and a
    // clean twin.
    for (std::string name : {std::string("back\\slash"), std::string("co:lon"), std::string("ctl\x01\x1f"),
                             std::string("bad\xff\xfe"), std::string("star*?\"<>|")}) {
        Write(odd / (name + "-love.vbs"), InfectedBytes());
        Write(odd / (name + "-note.txt"), CLEAN);
        gone.push_back("drive_c/odd/" + name + "-love.vbs");
    }
    return gone;
}

std::vector<std::string> CaseTwins(TempMachine& machine)
{
    fs::path twins = machine.DriveC() / "twins";
    // Names differing only in case are separate files here, and the infected one is upper case in
    // one pair and lower in the next, so folding case would hit the wrong file.
    Write(twins / "A.vbs", InfectedBytes());
    Write(twins / "a.vbs", CLEAN);
    Write(twins / "B.vbs", CLEAN);
    Write(twins / "b.vbs", InfectedBytes());
    Write(twins / "Dir" / "love.vbs", InfectedBytes());
    Write(twins / "dir" / "love.vbs", CLEAN);
    return {"drive_c/twins/A.vbs", "drive_c/twins/b.vbs", "drive_c/twins/Dir/love.vbs"};
}

std::vector<std::string> LongPath(TempMachine& machine)
{
    // Each 200-character component stays under the usual 255-byte name limit; 8 + 5 × 201 + 8
    // gives a relative path of 1021 characters.
    std::string relative = "drive_c/" + Deep(std::string(200, 'x'), 5) + "love.vbs";
    Write(machine.Root() / relative, InfectedBytes());
    return {relative};
}

std::vector<std::string> WideDirectory(TempMachine& machine)
{
    fs::path wide = machine.DriveC() / "wide";
    fs::create_directories(wide);
    // Mostly links, which the check passes over without reading, so that the
    // listing rather than the examination of 100000 files sets the pace.
    for (int i = 0; i < 100000; i++) {
        fs::path entry = wide / ("f" + std::to_string(i));
        if (i % 1000 == 0)
            close(open(entry.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        else
            symlink("f0", entry.c_str());
    }
    Write(wide / "f50000.vbs", InfectedBytes());
    return {"drive_c/wide/f50000.vbs"};
}

std::vector<std::string> DeepTree(TempMachine& machine)
{
    std::string relative = "drive_c/" + Deep("d", 250) + "love.vbs";
    Write(machine.Root() / relative, InfectedBytes());
    return {relative};
}

// Each case's name becomes its test name, so names keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Trees, HostileTreeTest,
                         ::testing::Values(Case{"link_loops_are_not_followed", LinkLoops},
                                           Case{"links_out_of_the_drive_leave_their_targets", LinksOutOfTheDrive},
                                           Case{"fifo_socket_and_device_are_not_opened", SpecialFiles},
                                           Case{"locked_directories_and_files_are_passed_over", LockedEntries},
                                           Case{"files_changing_under_the_sweep", RacingFiles, true},
                                           Case{"names_windows_cannot_hold", UnwindowsNames},
                                           Case{"case_twins_keep_apart", CaseTwins},
                                           Case{"path_of_a_thousand_characters", LongPath},
                                           Case{"directory_of_a_hundred_thousand_entries", WideDirectory},
                                           Case{"tree_two_hundred_fifty_levels_deep", DeepTree}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
