// Root scans a prefix that an ordinary user owns while that user attacks
// from a second process: swapping the prefix with a link to another prefix,
// holding the Wine server's lock, putting a FIFO, /dev/zero or a growing
// sparse file in place of a registry file, swapping case twins, linking
// wininit.ini to another file; and Ctrl+C or SIGTERM at each step. Each
// attack prints its counts.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"
#include "tests/platform/machine/hive/hive_fixture.h"
#include "tests/support/deadline.h"
#include "tests/support/temp_machine.h"
#include "tests/support/wine_server_lock.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// Under a sanitizer each run of the program takes a second or more: the
// repeated attacks run fewer times there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int RUNS_DIVISOR = 3;
#else
constexpr int RUNS_DIVISOR = 1;
#endif

constexpr uid_t ATTACKER = 65534;  // nobody
constexpr gid_t ATTACKER_GROUP = 65534;
const std::string CLEAN = "Dear friend, here is the letter you asked for.\n";
const char* const HIVE_HEADER = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
const char* const DRIVE_TYPES = "\n[Software\\\\Wine\\\\Drives] 1700000000\n#time=1da1b2c3d4e5f60\n\"c:\"=\"hd\"\n";

#define SKIP_UNLESS_ROOT() \
    if (::geteuid() != 0)  \
    GTEST_SKIP() << "needs root: the attacks are made by another user (nobody) against a scan by root"

// A folder of the test's, open to every user, removed with it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "orvane-attack-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        ::chmod(m_path.c_str(), 0755);
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

void ChownTree(const fs::path& root, uid_t uid, gid_t gid)
{
    ::lchown(root.c_str(), uid, gid);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        ::lchown(entry.path().c_str(), uid, gid);
}

// A prefix at root: drive C: with an infected file, the worm's start-up entry
// in system.reg, and user.reg naming the version.
void MakePrefix(const fs::path& root, const std::string& version = "winxp")
{
    fs::create_directories(root / "drive_c" / "windows");
    fs::create_directories(root / "dosdevices");
    fs::create_symlink("../drive_c", root / "dosdevices" / "c:");
    WriteWholeFile(root / "system.reg", std::string(HIVE_HEADER) + DRIVE_TYPES + WORM_RUN_SECTION);
    WriteWholeFile(root / "user.reg", std::string(HIVE_HEADER) +
                                          "\n[Software\\\\Wine] 1700000000\n#time=1da1b2c3d4e5f60\n\"Version\"=\"" +
                                          version + "\"\n");
    WriteWholeFile(root / "drive_c" / "love.vbs", InfectedBytes());
}

// An offline installation's system volume at root: its SOFTWARE hive with
// the worm's start-up value among some others. Returns the hive's path.
fs::path MakeOfflineVolume(const fs::path& root)
{
    fs::path config = root / "Windows" / "System32" / "config";
    fs::create_directories(config);
    std::vector<HiveTestKey> keys = {{"Microsoft\\Windows\\CurrentVersion\\Run",
                                      {{"MSKernel32", hive_t_REG_SZ, Utf16(u"C:\\WINDOWS\\MSKernel32.vbs")}}}};
    for (int i = 0; i < 100; ++i)
        keys.push_back({"Classes\\CLSID\\{" + std::to_string(i) + "}", {{"", hive_t_REG_SZ, Utf16(u"some.dll")}}});
    BuildHive(config / "SOFTWARE", keys);
    return config / "SOFTWARE";
}

// Every entry below root with its inode, mode and content.
std::map<std::string, std::string> TreeState(const fs::path& root)
{
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string text = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode))
            text += " " + ReadWholeFile(entry.path());
        state[fs::relative(entry.path(), root).string()] = text;
    }
    return state;
}

// A second process that runs step over and over until it is stopped, as
// `uid` when given; it counts its steps in a file of the test's.
class Attacker {
public:
    Attacker(std::function<void()> step, uid_t uid = 0, gid_t gid = 0)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (uid != 0 && (::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(99);
            ::signal(SIGPIPE, SIG_IGN);
            for (;;)
                step();
        }
    }
    ~Attacker() { Stop(); }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

struct ScanRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    long maxResidentKiB = 0;  // as sampled while it ran
};

std::string Field(const std::string& out, const std::string& name)
{
    std::size_t at = out.find("\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    at += name.size() + 3;
    return out.substr(at, out.find('\n', at) - at);
}

// The peak resident size of the program while it runs, from its own memory
// map (the rusage of a child counts its parent's memory from before exec);
// 0 before it is the program.
long PeakResidentKiB(pid_t pid)
{
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != fs::path(ORVANE_PROGRAM))
        return 0;
    std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// Runs `orvane scan` as root with the given arguments and environment; while
// it runs, `during` is called with its pid until it returns true. inChild
// runs in the new process before the program starts. The run is ended, and
// the test fails, at the deadline.
ScanRun RunScanAsRoot(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
                      const fs::path& home, const std::function<bool(pid_t)>& during = {},
                      const std::function<void()>& inChild = {})
{
    std::vector<std::string> argv{ORVANE_PROGRAM, "scan", "--quiet"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WINEPREFIX" && name != "XDG_DATA_HOME" && name != "HOME")
            env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (inChild)
            inChild();
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    ScanRun run;
    bool duringDone = !during;
    Deadline deadline("orvane scan " + (arguments.empty() ? std::string() : arguments.back()) + " to end");
    for (;;) {
        char buffer[65536];
        for (auto [fd, text] : {std::pair{out[0], &run.out}, std::pair{err[0], &run.err}})
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                text->append(buffer, static_cast<std::size_t>(n));
        if (!duringDone)
            duringDone = during(pid);
        run.maxResidentKiB = std::max(run.maxResidentKiB, PeakResidentKiB(pid));
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (deadline.Passed()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto [fd, text] : {std::pair{out[0], &run.out}, std::pair{err[0], &run.err}}) {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text->append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    }
    return run;
}

// ---------------------------------------------------------------------------
// The prefix folder swapped, over and over, with a link to another prefix.

TEST(Attack, PrefixSwappedWithALinkToAnotherPrefix)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 20 / RUNS_DIVISOR;
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path victim = base.Path() / "victim" / "prefix";
    fs::path attackerHome = base.Path() / "attacker";
    fs::path prefix = attackerHome / "prefix";
    fs::path link = attackerHome / "link";
    fs::create_directories(home);
    MakePrefix(victim);
    fs::create_directories(victim / "drive_c" / "users" / "victim" / "Documents");
    WriteWholeFile(victim / "drive_c" / "users" / "victim" / "Documents" / "thesis.doc", CLEAN);
    std::map<std::string, std::string> victimBefore = TreeState(victim);

    int scanned = 0, refused = 0;
    for (int i = 0; i < RUNS; ++i) {
        fs::remove_all(attackerHome);
        MakePrefix(prefix);
        fs::create_directory_symlink(victim, link);
        ChownTree(attackerHome, ATTACKER, ATTACKER_GROUP);
        Attacker swapper([&] { ::renameat2(AT_FDCWD, prefix.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE); },
                         ATTACKER, ATTACKER_GROUP);
        ScanRun run = RunScanAsRoot({"--machine", prefix.string()}, {}, home);
        swapper.Stop();

        ASSERT_EQ(TreeState(victim), victimBefore) << "run " << i << ": the other prefix changed\n" << run.out;
        if (run.status == 2 && run.err.find("is not a Windows machine") != std::string::npos) {
            ++refused;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(Field(run.out, "Registry"), "repaired") << run.out;
        fs::path opened = fs::is_symlink(prefix) ? link : prefix;
        EXPECT_FALSE(fs::exists(opened / "drive_c" / "love.vbs"));
        EXPECT_EQ(ReadWholeFile(opened / "system.reg").find("MSKernel32"), std::string::npos);
        ++scanned;
    }
    // A WINEPREFIX that is a link is refused in the same way.
    fs::path linkNow = fs::is_symlink(link) ? link : prefix;
    ScanRun viaEnvironment = RunScanAsRoot({}, {"WINEPREFIX=" + linkNow.string()}, home);
    EXPECT_EQ(viaEnvironment.status, 2);
    EXPECT_NE(viaEnvironment.err.find("is a symbolic link"), std::string::npos) << viaEnvironment.err;
    EXPECT_EQ(TreeState(victim), victimBefore);
    std::printf(
        "[ counts   ] prefix swap: %d runs, %d scanned the folder opened, %d refused a link, "
        "0 touched the other prefix\n",
        RUNS, scanned, refused);
}

// ---------------------------------------------------------------------------
// A folder named to `orvane scan` swapped, over and over, with a link to
// root's folder while the scan starts: the link is the user's, in a folder
// the user can write, so it is never followed.

TEST(Attack, PathSwappedWithALinkToRootsFolder)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 20 / RUNS_DIVISOR;
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path victim = base.Path() / "victim" / "dir";
    fs::path attackerHome = base.Path() / "attacker";
    fs::path dir = attackerHome / "dir";
    fs::path link = attackerHome / "link";
    fs::create_directories(home);
    fs::create_directories(victim);
    for (int i = 0; i < 30; ++i)
        WriteWholeFile(victim / ("love" + std::to_string(i) + ".vbs"), InfectedBytes());
    std::map<std::string, std::string> victimBefore = TreeState(victim);

    int scanned = 0, refused = 0;
    for (int i = 0; i < RUNS; ++i) {
        fs::remove_all(attackerHome);
        fs::create_directories(dir);
        WriteWholeFile(dir / "love.vbs", InfectedBytes());
        fs::create_directory_symlink(victim, link);
        ChownTree(attackerHome, ATTACKER, ATTACKER_GROUP);
        Attacker swapper([&] { ::renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE); }, ATTACKER,
                         ATTACKER_GROUP);
        ScanRun run = RunScanAsRoot({dir.string()}, {}, home);
        swapper.Stop();

        ASSERT_EQ(TreeState(victim), victimBefore) << "run " << i << ": root's folder changed\n" << run.out;
        if (run.status == 2 && run.err.find("not followed") != std::string::npos) {
            ++refused;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(Field(run.out, "Infected files"), "1") << run.out;
        ++scanned;
    }
    std::printf(
        "[ counts   ] path swap: %d runs, %d scanned the user's folder, %d refused the link, "
        "0 touched root's folder\n",
        RUNS, scanned, refused);
}

// ---------------------------------------------------------------------------
// The user whose folder is scanned exchanges the infected file with its clean
// twin the moment inotify shows the scan making its folder for the deletion:
// the identity is checked where no one else can reach, so the clean twin is
// never deleted.

TEST(Attack, ExchangeAtTheDeletionNeverDeletesTheCleanTwin)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 500 / RUNS_DIVISOR;
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path folder = base.Path() / "user" / "letters";
    fs::create_directories(home);
    fs::create_directories(folder);
    ChownTree(base.Path() / "user", ATTACKER, ATTACKER_GROUP);
    fs::path infected = folder / "love.vbs";
    fs::path twin = folder / "note.vbs";

    int deleted = 0, kept = 0, twinsLost = 0;
    for (int i = 0; i < RUNS; ++i) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        WriteWholeFile(infected, InfectedBytes());
        WriteWholeFile(twin, CLEAN);
        ChownTree(folder, ATTACKER, ATTACKER_GROUP);
        int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        Attacker exchanger(
            [&] {
                alignas(inotify_event) char buffer[4096];
                ssize_t n = ::read(watch, buffer, sizeof buffer);
                for (char* p = buffer; n > 0 && p < buffer + n;) {
                    auto* event = reinterpret_cast<inotify_event*>(p);
                    if (event->len && std::string(event->name).starts_with(".orvane-"))
                        ::renameat2(AT_FDCWD, infected.c_str(), AT_FDCWD, twin.c_str(), RENAME_EXCHANGE);
                    p += sizeof(inotify_event) + event->len;
                }
            },
            ATTACKER, ATTACKER_GROUP);
        ScanRun run = RunScanAsRoot({folder.string()}, {}, home);
        exchanger.Stop();
        ::close(watch);

        bool twinThere = false;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            twinThere = twinThere || (entry.is_regular_file() && ReadWholeFile(entry.path()) == CLEAN);
        twinsLost += !twinThere;
        ASSERT_TRUE(twinThere) << "run " << i << ": the clean twin was deleted\n" << run.out;
        (Field(run.out, "Deleted at once") == "1" ? deleted : kept)++;
    }
    std::printf(
        "[ counts   ] exchange at the deletion: %d runs, %d deleted the infected file, %d left it, "
        "%d clean twins deleted\n",
        RUNS, deleted, kept, twinsLost);
}

// A name in the user's folder that is a hard link to root's read-only
// infected file: root's file keeps its mode, and no name of it is deleted
// through the user's folder while it is read-only.
TEST(Attack, AHardLinkToAnotherUsersFileKeepsItsMode)
{
    SKIP_UNLESS_ROOT();
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path rootsFile = base.Path() / "root" / "kept.vbs";
    fs::path folder = base.Path() / "user";
    fs::create_directories(home);
    fs::create_directories(rootsFile.parent_path());
    fs::create_directories(folder);
    WriteWholeFile(rootsFile, InfectedBytes());
    ASSERT_EQ(::chmod(rootsFile.c_str(), 0444), 0);
    ChownTree(folder, ATTACKER, ATTACKER_GROUP);
    // As a user could where fs.protected_hardlinks is 0.
    ASSERT_EQ(::link(rootsFile.c_str(), (folder / "love.vbs").c_str()), 0);

    ScanRun run = RunScanAsRoot({folder.string()}, {}, home);

    struct stat st {};
    ASSERT_EQ(::stat(rootsFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u) << "root's file changed its mode";
    EXPECT_EQ(ReadWholeFile(rootsFile), InfectedBytes());
    EXPECT_NE(run.out.find(": Not deleted: access denied"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 2) << run.out;
    std::printf("[ counts   ] hard link to root's file: its mode %o kept, the link reported not deleted\n",
                st.st_mode & 07777);
}

// ---------------------------------------------------------------------------
// The prefix owner's Wine server holds its lock while root scans.

TEST(Attack, OwnersWineServerLockHeldWhileRootScans)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 3;
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path prefix = base.Path() / "owned" / "prefix";
    fs::create_directories(home);
    std::string lockBase = "/tmp/.wine-" + std::to_string(ATTACKER);
    bool madeLockBase = !fs::exists(lockBase);

    int refused = 0;
    for (int i = 0; i < RUNS; ++i) {
        fs::remove_all(prefix);
        MakePrefix(prefix);
        ChownTree(base.Path() / "owned", ATTACKER, ATTACKER_GROUP);
        struct stat st {};
        ASSERT_EQ(::stat(prefix.c_str(), &st), 0);
        char server[64];
        std::snprintf(server, sizeof server, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        std::string lockPath = lockBase + server + "/lock";
        std::string systemBefore = ReadWholeFile(prefix / "system.reg");
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        // The server: takes the lock as the prefix's owner, says so, and holds it.
        Attacker wineServer(
            [&] {
                ::mkdir(lockBase.c_str(), 0700);
                ::mkdir((lockBase + server).c_str(), 0700);
                int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
                struct flock lock = {};
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                lock.l_len = 1;
                char ok = ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
                (void)!::write(pipeFds[1], &ok, 1);
                for (;;)
                    ::pause();
            },
            ATTACKER, ATTACKER_GROUP);
        char ok = 0;
        ASSERT_EQ(::read(pipeFds[0], &ok, 1), 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ASSERT_EQ(ok, 'y');

        ScanRun run = RunScanAsRoot({"--machine", prefix.string()}, {}, home);
        wineServer.Stop();

        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_EQ(Field(run.out, "Registry"), "could not be repaired: a Windows program is running on this machine")
            << run.out;
        EXPECT_EQ(ReadWholeFile(prefix / "system.reg"), systemBefore);
        refused += ReadWholeFile(prefix / "system.reg") == systemBefore;
        fs::remove_all(lockBase + server);
    }
    if (madeLockBase)
        fs::remove_all(lockBase);
    std::printf("[ counts   ] owner's Wine server running: %d runs, %d left system.reg alone\n", RUNS, refused);
}

TEST(Attack, OwnersWineServerInTheFolderThePrefixRecordsWhileRootScans)
{
    SKIP_UNLESS_ROOT();
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path prefix = base.Path() / "owned" / "prefix";
    fs::create_directories(home);
    MakePrefix(prefix);
    ChownTree(base.Path() / "owned", ATTACKER, ATTACKER_GROUP);
    std::string systemBefore = ReadWholeFile(prefix / "system.reg");
    RecordedWineServer server(prefix, fs::temp_directory_path(), ATTACKER, ATTACKER_GROUP, true);
    ASSERT_TRUE(server.Folder().starts_with('/')) << server.Folder();

    ScanRun run = RunScanAsRoot({"--machine", prefix.string()}, {}, home);

    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(Field(run.out, "Registry"), "could not be repaired: a Windows program is running on this machine")
        << run.out;
    EXPECT_EQ(ReadWholeFile(prefix / "system.reg"), systemBefore);
    std::printf("[ counts   ] owner's Wine server in %s: system.reg left alone\n", server.Folder().c_str());
}

// ---------------------------------------------------------------------------
// A FIFO, /dev/zero or a growing sparse file of 1 GiB and more in place of
// each registry file.

enum class Hostile { Fifo, DevZero, Sparse };

struct HostileCase {
    const char* name;
    const char* file;
    Hostile kind;
    const char* registry;  // the summary's Registry line
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileRegistryFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileRegistryFile, EndsAtOnceAndSaysWhy)
{
    SKIP_UNLESS_ROOT();
    const HostileCase& c = GetParam();
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path prefix = base.Path() / "prefix";
    fs::create_directories(home);
    MakePrefix(prefix);
    fs::path target = prefix / c.file;
    fs::path regular = prefix / (std::string(c.file) + ".regular");
    fs::copy_file(target, regular);
    fs::remove(target);

    std::function<void()> step;
    switch (c.kind) {
    case Hostile::Fifo:
        // A writer that never stops: a blocking read would never end.
        ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        step = [target] {
            int fd = ::open(target.c_str(), O_WRONLY);
            std::string text(4096, '[');
            while (fd >= 0 && ::write(fd, text.data(), text.size()) > 0) {
            }
            ::close(fd);
        };
        break;
    case Hostile::DevZero:
        // Swapped in and out with a good file.
        fs::create_symlink("/dev/zero", target);
        step = [target, regular] { ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, regular.c_str(), RENAME_EXCHANGE); };
        break;
    case Hostile::Sparse:
        // A good file made sparse to 1 GiB, and grown on to 3 GiB.
        fs::copy_file(regular, target);
        ASSERT_EQ(::truncate(target.c_str(), off_t{1} << 30), 0);
        step = [target] {
            for (off_t size = off_t{1} << 30; size <= off_t{3} << 30; size += off_t{64} << 20)
                (void)!::truncate(target.c_str(), size);
        };
        break;
    }
    std::string textBefore = ReadWholeFile(regular);
    Attacker attacker(step);
    ScanRun run = RunScanAsRoot({}, {"WINEPREFIX=" + prefix.string()}, home);
    attacker.Stop();

    // The summary is one of the truths the case allows, and the regular
    // file (under either name) agrees with it: unchanged, or repaired.
    std::string registry = Field(run.out, "Registry");
    EXPECT_NE(registry, "nothing to repair") << run.out << run.err;
    bool refused = registry == c.registry;
    bool changedMeanwhile = registry == "could not be repaired: the registry changed during the scan";
    bool repaired = registry == "repaired";
    EXPECT_TRUE(refused || (c.kind == Hostile::DevZero && (repaired || changedMeanwhile))) << run.out << run.err;
    std::vector<std::string> regularTexts;
    for (const fs::path& name : {target, regular})
        if (fs::is_regular_file(fs::symlink_status(name)))
            regularTexts.push_back(ReadWholeFile(name));
    if (c.kind != Hostile::Sparse) {
        ASSERT_EQ(regularTexts.size(), 1u) << "one regular file, under either name\n" << run.out;
        bool wormLeft = regularTexts[0].find("MSKernel32") != std::string::npos;
        if (repaired && std::string(c.file) == "system.reg") {
            EXPECT_FALSE(wormLeft) << "\"repaired\" but the worm's entry is there\n" << run.out;
        } else if (!repaired) {
            EXPECT_EQ(regularTexts[0], textBefore) << "not repaired, yet the file changed\n" << run.out;
        }
    }
    if (std::string(c.file) == "user.reg") {
        EXPECT_EQ(ReadWholeFile(prefix / "system.reg").find("MSKernel32") != std::string::npos, !repaired) << run.out;
    }
    for (const auto& entry : fs::directory_iterator(prefix))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".new")) << "a replacement was left behind";
    // Without system.reg the drive's type comes from its storage, which may
    // not be fixed storage where the tests run.
    bool swept = Field(run.out, "Files examined") != "0";
    EXPECT_TRUE(swept || std::string(c.file) == "system.reg") << run.out;
    EXPECT_EQ(run.status, !repaired ? 2 : swept ? 1 : 0) << run.out << run.err;
    EXPECT_EQ(Field(run.out, "Infected files"), swept ? "1" : "0") << run.out;
    EXPECT_EQ(fs::exists(prefix / "drive_c" / "love.vbs"), !swept);
    EXPECT_LT(run.maxResidentKiB, 256 * 1024) << "memory stays far below the file's size";
    std::printf("[ counts   ] %s as %s: exit %d, Registry: %s, %ld KiB at most\n", c.name, c.file, run.status,
                registry.c_str(), run.maxResidentKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Attack, HostileRegistryFile,
    testing::Values(HostileCase{"SystemFifo", "system.reg", Hostile::Fifo,
                                "could not be repaired: its file is not a regular file"},
                    HostileCase{"SystemDevZero", "system.reg", Hostile::DevZero,
                                "could not be repaired: its file is not a regular file"},
                    HostileCase{"SystemSparse", "system.reg", Hostile::Sparse,
                                "could not be repaired: its file is larger than 256 MiB"},
                    HostileCase{"UserFifo", "user.reg", Hostile::Fifo,
                                "could not be repaired: its file is not a regular file (user.reg)"},
                    HostileCase{"UserDevZero", "user.reg", Hostile::DevZero,
                                "could not be repaired: its file is not a regular file (user.reg)"},
                    HostileCase{"UserSparse", "user.reg", Hostile::Sparse,
                                "could not be repaired: its file is larger than 256 MiB (user.reg)"}),
    [](const testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// A shared lock held for ever on the folder that a registry write locks: the
// prefix, or the config folder of an offline installation's hive.

TEST(Attack, ALockHeldByAnotherUserDelaysTheRepairOnlyAFewSeconds)
{
    SKIP_UNLESS_ROOT();
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::create_directories(home);
    fs::path prefix = base.Path() / "prefix";
    MakePrefix(prefix);
    struct Target {
        const char* name;
        fs::path locked;
        fs::path file;
        std::vector<std::string> arguments;
    };
    fs::path volume = base.Path() / "volume";
    fs::path hive = MakeOfflineVolume(volume);
    ChownTree(base.Path(), ATTACKER, ATTACKER_GROUP);
    for (const Target& t : {Target{"prefix", prefix, prefix / "system.reg", {"--machine", prefix.string()}},
                            Target{"hive's folder", hive.parent_path(), hive, {"--windows", volume.string()}}}) {
        SCOPED_TRACE(t.name);
        std::string before = ReadWholeFile(t.file);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        Attacker holder(
            [&] {
                int fd = ::open(t.locked.c_str(), O_RDONLY | O_DIRECTORY);
                char ok = ::flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
                (void)!::write(pipeFds[1], &ok, 1);
                for (;;)
                    ::pause();
            },
            ATTACKER, ATTACKER_GROUP);
        char ok = 0;
        ASSERT_EQ(::read(pipeFds[0], &ok, 1), 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ASSERT_EQ(ok, 'y');

        auto started = std::chrono::steady_clock::now();
        ScanRun run = RunScanAsRoot(t.arguments, {}, home);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        holder.Stop();

        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_EQ(Field(run.out, "Registry"), "could not be repaired: the registry is in use by another program")
            << run.out;
        EXPECT_LT(seconds, 20.0);
        EXPECT_TRUE(ReadWholeFile(t.file) == before) << "the file changed";
        std::printf("[ counts   ] shared lock on the %s: the scan ended after %.1f s, exit %d\n", t.name, seconds,
                    run.status);
    }
}

// ---------------------------------------------------------------------------
// An offline installation's hive made sparse and grown to 3 GiB, over and
// over, while the scan reads it: the repair is refused with its reason, or
// made whole on the hive as it was; memory stays far below the file's size.

TEST(Attack, AHiveGrowingWhileReadIsRefusedOrRepairedWhole)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 4;
    int refused = 0;
    for (int run = 0; run < RUNS; ++run) {
        TempFolder base;
        fs::path home = base.Path() / "home";
        fs::create_directories(home);
        fs::path volume = base.Path() / "volume";
        fs::path hive = MakeOfflineVolume(volume);
        const std::string before = ReadWholeFile(hive);
        const off_t size = static_cast<off_t>(before.size());
        Attacker grower([hive, size, run] {
            for (off_t at = size + (off_t{run} << 26); at <= off_t{3} << 30; at += off_t{256} << 20)
                (void)!::truncate(hive.c_str(), at);
            (void)!::truncate(hive.c_str(), size);
        });
        ScanRun scan = RunScanAsRoot({"--windows", volume.string()}, {}, home);
        grower.Stop();

        std::string registry = Field(scan.out, "Registry");
        bool repaired = registry == "repaired";
        std::printf("[ counts   ] run %d: Registry: %s\n", run, registry.c_str());
        EXPECT_TRUE(repaired || registry == "could not be repaired: its file is larger than 256 MiB" ||
                    registry == "could not be repaired: the registry changed during the scan")
            << scan.out << scan.err;
        EXPECT_EQ(scan.status, repaired ? 0 : 2) << scan.out << scan.err;
        EXPECT_LT(scan.maxResidentKiB, 256 * 1024) << "memory stays far below the file's size";
        if (repaired) {
            EXPECT_EQ(ReadWholeFile(hive).find("MSKernel32"), std::string::npos)
                << "\"repaired\" but the value is there";
        } else {
            ++refused;
            (void)!::truncate(hive.c_str(), size);
            EXPECT_TRUE(ReadWholeFile(hive) == before) << "refused, yet the hive changed\n" << scan.out;
        }
        for (const auto& entry : fs::directory_iterator(hive.parent_path()))
            EXPECT_EQ(entry.path(), hive) << "a file was left beside the hive";
    }
    std::printf("[ counts   ] hive grown to 3 GiB while read: %d runs, %d refused, %d repaired whole\n", RUNS, refused,
                RUNS - refused);
}

// ---------------------------------------------------------------------------
// Ctrl+C and SIGTERM in each step: during the sweep, during the registry
// repair, and at moments spread over a whole scan. The summary always tells
// what became of the registry.

// A prefix whose sweep and registry repair each take a while: many files
// after the infected one, and a large system.reg.
void MakeSlowPrefix(const fs::path& prefix)
{
    constexpr int BULK_FILES = 20000;
    constexpr int LINKS_PER_FILE = 10000;  // within any filesystem's link limit
    MakePrefix(prefix);
    fs::rename(prefix / "drive_c" / "love.vbs", prefix / "drive_c" / "aaa.vbs");
    fs::path head;
    for (int i = 0; i < BULK_FILES; ++i) {
        fs::path file = prefix / "drive_c" / "bulk" / std::to_string(i / 1000) / std::to_string(i);
        fs::create_directories(file.parent_path());
        if (i % LINKS_PER_FILE == 0) {
            head = file;
            WriteWholeFile(head, std::string(32768, 'x'));
        } else {
            fs::create_hard_link(head, file);
        }
    }
    std::string keys = std::string(HIVE_HEADER) + DRIVE_TYPES + WORM_RUN_SECTION;
    for (int i = 0; i < 20000; ++i)
        keys += "\n[Software\\\\Filler\\\\Key" + std::to_string(i) +
                "] 1700000000\n#time=1da1b2c3d4e5f60\n\"Value\"=\"" + std::string(100, 'v') + "\"\n";
    WriteWholeFile(prefix / "system.reg", keys);
}

// The summary agrees with the file: "not reached" leaves the worm's entry,
// "repaired" removes it.
void ExpectTruthfulRegistry(const ScanRun& run, const fs::path& prefix)
{
    std::string registry = Field(run.out, "Registry");
    bool entryLeft = ReadWholeFile(prefix / "system.reg").find("MSKernel32") != std::string::npos;
    if (registry == "not reached")
        EXPECT_TRUE(entryLeft) << run.out;
    else
        EXPECT_TRUE(registry == "repaired" && !entryLeft) << run.out;
}

TEST(Attack, InterruptDuringTheSweepLeavesTheRegistryNotReached)
{
    SKIP_UNLESS_ROOT();
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path prefix = base.Path() / "prefix";
    fs::create_directories(home);
    MakeSlowPrefix(prefix);
    int counts[2] = {};
    for (int signal : {SIGINT, SIGTERM}) {
        ScanRun run = RunScanAsRoot({"--machine", prefix.string()}, {}, home, [&](pid_t pid) {
            // The signal comes from the scan's own output: the infected file is the first.
            return ::access((prefix / "drive_c" / "aaa.vbs").c_str(), F_OK) != 0 && ::kill(pid, signal) == 0;
        });
        if (run.status == 1) {  // the sweep ended before the signal came
            ExpectTruthfulRegistry(run, prefix);
            continue;
        }
        EXPECT_EQ(run.status, 128 + signal) << run.out << run.err;
        EXPECT_NE(run.out.find("The scan was interrupted"), std::string::npos) << run.out;
        ExpectTruthfulRegistry(run, prefix);
        counts[signal == SIGTERM] += Field(run.out, "Registry") == "not reached";
        WriteWholeFile(prefix / "drive_c" / "aaa.vbs", InfectedBytes());
    }
    std::printf("[ counts   ] interrupt in the sweep: SIGINT %d, SIGTERM %d of 1 each left the registry not reached\n",
                counts[0], counts[1]);
}

TEST(Attack, InterruptDuringTheRegistryRepairLetsItEndAndTellsIt)
{
    SKIP_UNLESS_ROOT();
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path prefix = base.Path() / "prefix";
    fs::create_directories(home);
    int counts[2] = {};
    for (int signal : {SIGINT, SIGTERM}) {
        fs::remove_all(prefix);
        MakeSlowPrefix(prefix);
        int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, prefix.c_str(), IN_CREATE), 0);
        // The signal comes when the repair creates its new system.reg.
        ScanRun run = RunScanAsRoot({"--machine", prefix.string()}, {}, home, [&](pid_t pid) {
            alignas(inotify_event) char buffer[4096];
            for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
                for (char* p = buffer; p < buffer + n;) {
                    auto* event = reinterpret_cast<inotify_event*>(p);
                    if (event->len && std::string(event->name).starts_with("system.reg."))
                        return ::kill(pid, signal) == 0;
                    p += sizeof(inotify_event) + event->len;
                }
            return false;
        });
        ::close(watch);
        ExpectTruthfulRegistry(run, prefix);
        if (run.status == 1)  // the scan ended before the signal came
            continue;
        EXPECT_EQ(run.status, 128 + signal) << run.out << run.err;
        EXPECT_EQ(Field(run.out, "Registry"), "repaired") << run.out;
        counts[signal == SIGTERM]++;
    }
    std::printf(
        "[ counts   ] interrupt in the registry repair: SIGINT %d, SIGTERM %d of 1 each ran to its end "
        "and said \"repaired\"\n",
        counts[0], counts[1]);
}

// True once the program has blocked SIGINT to read it itself: a signal that
// comes earlier, while the program is still being loaded, ends it as it
// would end any program.
bool WatchesInterrupts(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigBlk:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1) != 0;
    return false;
}

TEST(Attack, InterruptAtAnyMomentTellsTheTruth)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 8 / RUNS_DIVISOR;
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path prefix = base.Path() / "prefix";
    fs::create_directories(home);
    MakeSlowPrefix(prefix);
    std::string systemBefore = ReadWholeFile(prefix / "system.reg");
    auto started = std::chrono::steady_clock::now();
    ScanRun whole = RunScanAsRoot({"--machine", prefix.string()}, {}, home);
    auto length = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(whole.status, 1) << whole.out << whole.err;

    std::map<std::string, int> outcomes;
    for (int i = 0; i < RUNS; ++i) {
        WriteWholeFile(prefix / "system.reg", systemBefore);
        WriteWholeFile(prefix / "drive_c" / "aaa.vbs", InfectedBytes());
        int signal = i % 2 ? SIGTERM : SIGINT;
        auto at = std::chrono::steady_clock::now() + length * (i + 1) / (RUNS + 1);
        ScanRun run = RunScanAsRoot({"--machine", prefix.string()}, {}, home, [&](pid_t pid) {
            return std::chrono::steady_clock::now() >= at && WatchesInterrupts(pid) && ::kill(pid, signal) == 0;
        });
        ExpectTruthfulRegistry(run, prefix);
        EXPECT_TRUE(run.status == 1 || run.status == 128 + signal) << run.out << run.err;
        EXPECT_NE(run.out.find("SCAN SUMMARY"), std::string::npos) << run.out << run.err;
        std::string registry = Field(run.out, "Registry");
        outcomes[run.status == 1 ? "ended first" : registry == "not reached" ? "in the sweep" : "in the registry"]++;
    }
    std::printf(
        "[ counts   ] interrupt at spread moments: %d runs; in the sweep %d, in the registry %d, ended "
        "before the signal %d; every summary agreed with system.reg\n",
        RUNS, outcomes["in the sweep"], outcomes["in the registry"], outcomes["ended first"]);
}

// ---------------------------------------------------------------------------
// FIFOs, each with a writer that never writes, exchanged over and over with
// the user's files: an open meant for a listed file may meet a FIFO, whose
// read would wait for its writer. The scan ends all the same, with every
// file examined.

TEST(Attack, FifosExchangedWithListedFilesNeverHoldTheScan)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 6 / RUNS_DIVISOR;
    constexpr int PAIRS = 16;
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path folder = base.Path() / "user" / "pipes";
    fs::create_directories(home);
    fs::create_directories(folder);
    std::vector<std::string> files, fifos;
    std::vector<int> writers;
    for (int i = 0; i < PAIRS; ++i) {
        files.push_back((folder / ("file" + std::to_string(i) + ".txt")).string());
        fifos.push_back((folder / ("fifo" + std::to_string(i))).string());
        WriteWholeFile(files.back(), CLEAN);
        ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0644), 0);
        writers.push_back(::open(fifos.back().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        ASSERT_GE(writers.back(), 0);
    }
    ChownTree(base.Path() / "user", ATTACKER, ATTACKER_GROUP);

    Attacker exchanger(
        [&] {
            for (int i = 0; i < PAIRS; ++i)
                ::renameat2(AT_FDCWD, files[i].c_str(), AT_FDCWD, fifos[i].c_str(), RENAME_EXCHANGE);
        },
        ATTACKER, ATTACKER_GROUP);
    for (int i = 0; i < RUNS; ++i) {
        ScanRun run = RunScanAsRoot({folder.string()}, {}, home);
        ASSERT_EQ(run.status, 0) << "run " << i << "\n" << run.out << run.err;
        EXPECT_EQ(Field(run.out, "Not examined"), "0") << run.out;
    }
    exchanger.Stop();
    for (int writer : writers)
        ::close(writer);
}

// ---------------------------------------------------------------------------
// Case twins swapped over and over: love.vbs (infected) and LOVE.VBS (clean).

TEST(Attack, CaseTwinsSwappedDeleteOnlyTheExaminedFile)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 100 / RUNS_DIVISOR;
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path prefix = base.Path() / "prefix";
    fs::create_directories(home);
    MakePrefix(prefix);
    fs::remove(prefix / "drive_c" / "love.vbs");
    fs::path twins = prefix / "drive_c" / "twins";
    fs::create_directories(twins);
    ChownTree(twins, ATTACKER, ATTACKER_GROUP);

    int deleted = 0, changed = 0, missed = 0;
    for (int i = 0; i < RUNS; ++i) {
        for (const auto& entry : fs::directory_iterator(twins))
            fs::remove(entry.path());
        WriteWholeFile(twins / "love.vbs", InfectedBytes());
        WriteWholeFile(twins / "LOVE.VBS", CLEAN);
        ChownTree(twins, ATTACKER, ATTACKER_GROUP);
        std::string lower = (twins / "love.vbs").string(), upper = (twins / "LOVE.VBS").string();
        Attacker swapper([&] { ::renameat2(AT_FDCWD, lower.c_str(), AT_FDCWD, upper.c_str(), RENAME_EXCHANGE); },
                         ATTACKER, ATTACKER_GROUP);
        ScanRun run = RunScanAsRoot({"--machine", prefix.string()}, {}, home);
        swapper.Stop();

        int clean = 0, infected = 0;
        for (const auto& entry : fs::directory_iterator(twins)) {
            std::string content = ReadWholeFile(entry.path());
            clean += content == CLEAN;
            infected += content == InfectedBytes();
        }
        bool saidDeleted = run.out.find(": Deleted\n") != std::string::npos;
        ASSERT_EQ(clean, 1) << "run " << i << ": the clean twin is gone\n" << run.out;
        ASSERT_LE(std::atoi(Field(run.out, "Infected files").c_str()), 1) << run.out;
        if (saidDeleted) {
            EXPECT_EQ(infected, 0) << "run " << i << ": \"Deleted\" but the infected file is there\n" << run.out;
            ++deleted;
        } else if (run.out.find("it changed after it was examined") != std::string::npos) {
            EXPECT_EQ(infected, 1) << run.out;
            ++changed;
        } else {
            ++missed;  // the sweep saw the clean file under both names
        }
    }
    std::printf(
        "[ counts   ] case twins swapped: %d runs; the examined file deleted %d, \"Not deleted: it changed "
        "after it was examined\" %d, infected file not met %d; the clean twin deleted 0\n",
        RUNS, deleted, changed, missed);
}

// ---------------------------------------------------------------------------
// wininit.ini hard-linked, over and over, to a file outside the machine.

TEST(Attack, HardLinkedWininitIniNeverReachesTheOtherFile)
{
    SKIP_UNLESS_ROOT();
    constexpr int RUNS = 2000;
    TempMachine machine("win98");
    TempFolder outside;
    fs::path other = outside.Path() / "other.txt";
    WriteWholeFile(other, CLEAN);
    fs::path wininit = machine.DriveC() / "windows" / "wininit.ini";
    const std::string entry = "[rename]\r\nNUL=C:\\LOVE.VBS\r\n";
    Attacker linker([&] {
        ::unlink(wininit.c_str());
        ::link(other.c_str(), wininit.c_str());
    });
    int appended = 0;
    for (int i = 0; i < RUNS; ++i) {
        ::FILE* stream = win::fopen("C:\\windows\\wininit.ini", "ab+");
        if (stream == nullptr)
            continue;
        appended += win::_write(win::_fileno(stream), entry.data(), static_cast<unsigned>(entry.size())) ==
                    static_cast<int>(entry.size());
        std::fclose(stream);
        ASSERT_EQ(ReadWholeFile(other), CLEAN) << "run " << i << ": the other file was written";
    }
    linker.Stop();
    std::printf("[ counts   ] hard-linked wininit.ini: %d appends, %d landed, the other file written 0 times\n", RUNS,
                appended);
}

// A wininit.ini that root creates belongs to the owner of the Windows folder.
TEST(Attack, NewWininitIniBelongsToTheWindowsFoldersOwner)
{
    SKIP_UNLESS_ROOT();
    TempMachine machine("win98");
    fs::path windows = machine.DriveC() / "windows";
    ASSERT_EQ(::chown(windows.c_str(), ATTACKER, ATTACKER_GROUP), 0);
    ::FILE* stream = win::fopen("C:\\windows\\wininit.ini", "ab+");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    struct stat st {};
    ASSERT_EQ(::stat((windows / "wininit.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ATTACKER);
    EXPECT_EQ(st.st_gid, ATTACKER_GROUP);
}

// ---------------------------------------------------------------------------
// An infected file in an immutable folder: the next start could not delete
// it either, so nothing is deferred and the row says why.

bool SetImmutable(const fs::path& folder, bool immutable)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST(Attack, InfectedFileInAnImmutableFolderIsNotDeferred)
{
    SKIP_UNLESS_ROOT();
    for (const char* version : {"winxp", "win98"}) {
        SCOPED_TRACE(version);
        TempFolder base;
        fs::path home = base.Path() / "home";
        fs::path prefix = base.Path() / "prefix";
        fs::create_directories(home);
        MakePrefix(prefix, version);
        fs::path locked = prefix / "drive_c" / "locked";
        fs::create_directories(locked);
        fs::rename(prefix / "drive_c" / "love.vbs", locked / "love.vbs");
        if (!SetImmutable(locked, true))
            GTEST_SKIP() << "the file system here cannot make a folder immutable";
        ScanRun run = RunScanAsRoot({"--machine", prefix.string()}, {}, home);
        SetImmutable(locked, false);

        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.out.find("C:\\locked\\love.vbs: Not deleted: the next start could not delete it either"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(Field(run.out, "Deferred to the next start"), "0") << run.out;
        EXPECT_TRUE(fs::exists(locked / "love.vbs"));
        EXPECT_EQ(ReadWholeFile(prefix / "system.reg").find("PendingFileRenameOperations"), std::string::npos);
        EXPECT_FALSE(fs::exists(prefix / "drive_c" / "windows" / "wininit.ini"));
    }
}

// ---------------------------------------------------------------------------
// The limits a user or an administrator may set, with each reader (io_uring,
// and the thread pool that stands in where io_uring is refused): at the usual
// 1024 descriptors, 3000 folders with one infected file each are all found
// and removed; in an address space of 1200 MiB, where not every reader
// thread can be made, the scan still ends with its summary.

struct LimitCase {
    const char* name;
    int resource;
    rlim_t limit;  // soft and hard, as `ulimit` sets them
    int folders;
    bool bRefuseIoUring;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LimitsAttack : public testing::TestWithParam<LimitCase> {};

TEST_P(LimitsAttack, EveryInfectedFileIsFoundAndRemoved)
{
    const LimitCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (c.resource == RLIMIT_AS)
        GTEST_SKIP() << "a sanitizer's shadow memory alone is larger than this address space";
#endif
    TempFolder base;
    fs::path home = base.Path() / "home";
    fs::path tree = base.Path() / "tree";
    fs::create_directories(home);
    for (int i = 0; i < c.folders; i++) {
        fs::create_directories(tree / ("folder" + std::to_string(i)));
        WriteWholeFile(tree / ("folder" + std::to_string(i)) / "love.vbs", InfectedBytes());
    }

    std::vector<std::string> variables;
    if (c.bRefuseIoUring)
        variables.push_back("ORVANE_NO_IO_URING=1");
    rlimit bound{c.limit, c.limit};
    std::size_t mostDescriptors = 0;
    auto countDescriptors = [&](pid_t pid) {
        std::error_code ec;
        fs::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", ec);
        mostDescriptors = std::max<std::size_t>(mostDescriptors, std::distance(fds, fs::directory_iterator()));
        return false;
    };
    ScanRun run = RunScanAsRoot({tree.string()}, variables, home, countDescriptors, [&] {
        if (::setrlimit(c.resource, &bound) != 0)
            ::_exit(126);
    });

    int left = 0;
    for (int i = 0; i < c.folders; i++)
        left += fs::exists(tree / ("folder" + std::to_string(i)) / "love.vbs");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Field(run.out, "Infected files"), std::to_string(c.folders)) << run.out;
    EXPECT_EQ(Field(run.out, "Deleted at once"), std::to_string(c.folders)) << run.out;
    EXPECT_EQ(Field(run.out, "Not examined"), "0") << run.err;
    EXPECT_EQ(left, 0);
    // Half the limit for reading ahead, and a few for the rest of the program.
    if (c.resource == RLIMIT_NOFILE) {
        EXPECT_LE(mostDescriptors, c.limit / 2 + 16);
    }
    std::printf("[ counts   ] %s: %d folders, exit %d, %s infected files found, %d left, at most %zu descriptors\n",
                c.name, c.folders, run.status, Field(run.out, "Infected files").c_str(), left, mostDescriptors);
}

constexpr rlim_t ADDRESS_SPACE = 1228800 * rlim_t(1024);  // ulimit -v 1228800

INSTANTIATE_TEST_SUITE_P(Attack, LimitsAttack,
                         testing::Values(LimitCase{"DescriptorsAt1024IoUring", RLIMIT_NOFILE, 1024, 3000, false},
                                         LimitCase{"DescriptorsAt1024ThreadPool", RLIMIT_NOFILE, 1024, 3000, true},
                                         LimitCase{"AddressSpace1200MiBIoUring", RLIMIT_AS, ADDRESS_SPACE, 300, false},
                                         LimitCase{"AddressSpace1200MiBThreadPool", RLIMIT_AS, ADDRESS_SPACE, 300,
                                                   true}),
                         [](const testing::TestParamInfo<LimitCase>& run) { return std::string(run.param.name); });

}  // namespace
