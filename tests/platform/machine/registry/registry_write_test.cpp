// How system.reg is written: in place by rename, never torn, never while a
// Wine server owns the machine, never over a file that cannot be parsed,
// never through a link, and with the owner and mode it had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/advapi32/winreg.h"
#include "platform/machine/machine.h"
#include "platform/machine/registry/machine_registry.h"
#include "platform/machine/registry/registry_file.h"
#include "platform/machine/registry/registry_store.h"
#include "platform/machine/registry/wine_server.h"
#include "tests/support/temp_machine.h"
#include "tests/support/wine_server_lock.h"
#include "tests/support/worm_samples.h"

namespace {

using namespace win;
namespace fs = std::filesystem;
namespace detail = win::registry::detail;

constexpr const char* MAIN = "Software\\Microsoft\\Internet Explorer\\Main";

// Writes through the advapi32 API. The size counts the terminating NUL, as REG_SZ data includes
// it.
LONG SetStartPage(const std::string& text)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, MAIN, 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExA(key, "Start Page", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return status;
}

// Reads straight from the registry module, so each call reflects the file on disk.
std::optional<std::string> StartPage()
{
    return registry::ReadText(registry::Hive::LocalMachine, MAIN, "Start Page");
}

// Runs `body` in a child process and returns how it ended.
template <typename Body>
int InChild(Body body)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        // _exit after the body keeps the child from returning into gtest and running the rest of
        // the test or exit handlers.
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class RegistryWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_machine.UseSampleHives();
        m_sample = m_machine.SystemReg();
    }
    void TearDown() override
    {
        // The hook is cleared even when a test fails partway through a loop, so it cannot reach
        // the next test. The error_code overload keeps a missing directory from throwing.
        detail::SetWriteHook(nullptr);
        std::error_code ec;
        fs::remove_all(m_outside, ec);
    }
    // The machine root's entries besides the two registry files and the drives.
    std::set<std::string> OtherFiles() const
    {
        // These four entries belong to every machine; anything else in the root is a lock, a
        // replacement or a planted link.
        const std::set<std::string> machineEntries{"system.reg", "user.reg", "drive_c", "dosdevices"};
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_machine.Root()))
            if (auto name = entry.path().filename().string(); !machineEntries.contains(name))
                names.insert(name);
        return names;
    }
    bool LeftoverFiles() const { return !OtherFiles().empty(); }

    TempMachine m_machine;
    std::string m_sample;
    // Declared after m_machine, so it is initialized after it.
    fs::path m_outside = MakeOutside();  // a directory beside the machine, for link targets

private:
    static fs::path MakeOutside()
    {
        std::string pattern = (fs::temp_directory_path() / "advapi32-outside-XXXXXX").string();
        // mkdtemp fills in the X's of the pattern in place. On failure the path is empty.
        return ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
};

TEST_F(RegistryWrite, ANewFileIsRenamedIntoPlaceWithTheOldPermissions)
{
    ::chmod(m_machine.SystemRegPath().c_str(), 0600);
    struct stat before, after;
    ASSERT_EQ(::stat(m_machine.SystemRegPath().c_str(), &before), 0);
    ASSERT_EQ(SetStartPage("about:blank"), ERROR_SUCCESS);
    ASSERT_EQ(::stat(m_machine.SystemRegPath().c_str(), &after), 0);
    // A new inode shows the file was replaced by a rename rather than rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_FALSE(LeftoverFiles());
    EXPECT_EQ(StartPage(), "about:blank");
}

TEST_F(RegistryWrite, AFailedWriteLeavesTheOldFile)
{
    for (auto step : {detail::WriteStep::Locked, detail::WriteStep::Created, detail::WriteStep::HalfWritten,
                      detail::WriteStep::Synced}) {
        // The hook is called at each step of a write. An error returned at one step aborts the
        // write there.
        detail::SetWriteHook([step](detail::WriteStep now) { return now == step ? ERROR_CANTWRITE : ERROR_SUCCESS; });
        EXPECT_EQ(SetStartPage("about:blank"), ERROR_CANTWRITE);
        // A new key exercises the path that creates a section as well as the one that changes a
        // value.
        EXPECT_EQ(registry::AppendMultiString("Software\\New", "List", {"x"}), ERROR_CANTWRITE);
        EXPECT_EQ(m_machine.SystemReg(), m_sample);
        EXPECT_FALSE(LeftoverFiles());
    }
    // Once the hook is gone, a write succeeds, so no failed attempt left anything locked.
    detail::SetWriteHook(nullptr);
    EXPECT_EQ(SetStartPage("about:blank"), ERROR_SUCCESS);
    EXPECT_EQ(StartPage(), "about:blank");
}

TEST_F(RegistryWrite, AWriterKilledAtAnyStepLeavesTheOldFileOrTheNew)
{
    struct Case {
        detail::WriteStep step;
        const char* page;  // the start page that system.reg holds afterwards
    };
    // Up to and including Synced, the old file must still be in place; once the rename has
    // happened, the new one must be.
    const Case cases[] = {
        {detail::WriteStep::Locked, "http://www.example.com/"},
        {detail::WriteStep::Created, "http://www.example.com/"},
        {detail::WriteStep::HalfWritten, "http://www.example.com/"},
        {detail::WriteStep::Synced, "http://www.example.com/"},
        {detail::WriteStep::Renamed, "about:blank"},
    };
    for (const auto& [step, page] : cases) {
        SCOPED_TRACE(static_cast<int>(step));
        // Each round starts from the sample, because the Renamed round leaves the new page behind.
        WriteWholeFile(m_machine.SystemRegPath(), m_sample);
        int status = InChild([step] {
            // SIGKILL gives the child no chance to clean up, which is the case a crash produces.
            detail::SetWriteHook([step](detail::WriteStep now) {
                if (now == step)
                    ::kill(::getpid(), SIGKILL);
                return ERROR_SUCCESS;
            });
            SetStartPage("about:blank");
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child died in the write";
        EXPECT_EQ(StartPage(), page);
        if (std::string(page) != "about:blank") {
            EXPECT_EQ(m_machine.SystemReg(), m_sample);
        }

        // The dead writer's lock must not block this process.
        EXPECT_EQ(SetStartPage("http://next/"), ERROR_SUCCESS) << "the next writer is not held up";
        EXPECT_EQ(StartPage(), "http://next/");
        // The lock and the replacement file of the killed writer must both be gone by now.
        EXPECT_EQ(OtherFiles(), std::set<std::string>{}) << "nothing of the dead writer is left";
    }
}

TEST_F(RegistryWrite, AWriterKilledAtAnyMomentLeavesAWholeFile)
{
    // Pad the file so that each write takes a while.
    std::string big = m_sample + "\n[Software\\\\Padding] 1700000000\n#time=1\n";
    // 3000 values of 40 characters, so each write takes long enough for a kill to land mid-way.
    for (int i = 0; i < 3000; ++i)
        big += "\"v" + std::to_string(i) + "\"=\"" + std::string(40, 'p') + "\"\n";
    WriteWholeFile(m_machine.SystemRegPath(), big);
    // The delay grows from 5 to 82 ms across the rounds, so the kills fall at different points of
    // a write.
    for (int round = 0; round < 12; ++round) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child writes until it is killed; it never leaves this loop on its own.
            for (int i = 0;; ++i)
                SetStartPage("page " + std::to_string(i));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::string text = m_machine.SystemReg();
        auto file = detail::RegistryFile::Parse(text, u"\\Registry\\Machine");
        // Whatever moment the kill hit, system.reg must parse, so no torn file ever took its
        // place.
        ASSERT_TRUE(file.has_value()) << "round " << round;
        auto page = StartPage();
        ASSERT_TRUE(page.has_value());
        // Either the sample's page or one the child wrote.
        EXPECT_TRUE(*page == "http://www.example.com/" || page->starts_with("page ")) << *page;
        // The padding's last value is still there, so the file was not cut short.
        EXPECT_TRUE(text.ends_with("\"v2999\"=\"" + std::string(40, 'p') + "\"\n")) << "round " << round;
    }
    EXPECT_EQ(SetStartPage("about:blank"), ERROR_SUCCESS);
    EXPECT_EQ(StartPage(), "about:blank");
}

TEST_F(RegistryWrite, LinksUnderTheStoreNamesLeaveTheirTargetsAlone)
{
    struct Case {
        const char* what;
        const char* name;
        bool targetExists;
        bool linkRemoved;  // a name of our replacements' pattern is a dead writer's and goes
    };
    // Links named like the older lock and replacement files are left alone. Links matching the
    // replacement pattern are removed, and only the link itself goes. In every case, nothing is
    // written through the link.
    const Case cases[] = {
        {"old replacement name to a file", "system.reg.new", true, false},
        {"old replacement name dangling", "system.reg.new", false, false},
        {"old lock name to a file", "system.reg.lock", true, false},
        {"old lock name dangling", "system.reg.lock", false, false},
        {"replacement pattern to a file", "system.reg.0123456789abcdef.new", true, true},
        {"replacement pattern dangling", "system.reg.0123456789abcdef.new", false, true},
    };
    fs::path target = m_outside / "victim";
    int round = 0;
    for (const auto& [what, name, targetExists, linkRemoved] : cases) {
        SCOPED_TRACE(what);
        fs::remove(target);
        if (targetExists) {
            WriteWholeFile(target, "victim\n");
            ::chmod(target.c_str(), 0600);
        }
        fs::path link = m_machine.Root() / name;
        // The link sits under a name a writer might use in the machine root and points outside the
        // machine.
        fs::create_symlink(target, link);
        std::string page = "page " + std::to_string(++round);

        EXPECT_EQ(SetStartPage(page), ERROR_SUCCESS);
        EXPECT_EQ(StartPage(), page);
        // symlink_status checks that system.reg itself is a regular file and not one of the
        // planted links.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_machine.SystemRegPath())));
        struct stat st;
        if (targetExists) {
            // The target keeps both its content and its mode.
            EXPECT_EQ(ReadWholeFile(target), "victim\n");
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        } else {
            // lstat failing shows the dangling link's target was not created.
            EXPECT_NE(::lstat(target.c_str(), &st), 0) << "nothing is created through a dangling link";
        }
        EXPECT_EQ(OtherFiles(), linkRemoved ? std::set<std::string>{} : std::set<std::string>{name})
            << "no lock or replacement file is left";
        fs::remove(link);
    }
}

TEST_F(RegistryWrite, ASystemFileThatIsNotARegularFileIsRefused)
{
    fs::path target = m_outside / "system.reg";
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a link to a registry file",
         [&] {
             WriteWholeFile(target, m_sample);
             fs::create_symlink(target, m_machine.SystemRegPath());
         }},
        {"a dangling link", [&] { fs::create_symlink(target, m_machine.SystemRegPath()); }},
        {"a FIFO", [&] { ::mkfifo(m_machine.SystemRegPath().c_str(), 0644); }},
    };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        fs::remove(m_machine.SystemRegPath());
        fs::remove(target);
        plant();
        bool targetExists = fs::exists(target);
        fs::file_status planted = fs::symlink_status(m_machine.SystemRegPath());

        // A link, a dangling link and a FIFO at system.reg are all refused with
        // ERROR_BAD_FILE_TYPE.
        EXPECT_EQ(registry::AppendMultiString("Software\\New", "List", {"x"}), ERROR_BAD_FILE_TYPE);
        // Whatever was planted is still of the same type, so the refusal changed nothing.
        EXPECT_EQ(fs::symlink_status(m_machine.SystemRegPath()).type(), planted.type());
        if (targetExists)
            EXPECT_EQ(ReadWholeFile(target), m_sample);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        EXPECT_EQ(OtherFiles(), std::set<std::string>{});
    }
}

// The machine folder is opened without following a link at its last name:
// a link put in its place could lead to another user's machine.
TEST_F(RegistryWrite, AMachineRootThatIsALinkIsNeitherReadNorWrittenThrough)
{
    fs::path link = m_outside / "machine";
    fs::create_directory_symlink(m_machine.Root(), link);
    std::string before = m_machine.SystemReg();
    // The current machine is switched to a prefix reached through the link.
    win::machine::Use(win::machine::Machine::OpenPrefix(link));
    EXPECT_EQ(SetStartPage("about:blank"), ERROR_BAD_FILE_TYPE);
    EXPECT_EQ(registry::AppendMultiString("Software\\New", "List", {"x"}), ERROR_BAD_FILE_TYPE);
    EXPECT_TRUE(fs::is_symlink(link));
    // The real root's file is unchanged and nothing was left there.
    EXPECT_EQ(m_machine.SystemReg(), before);
    EXPECT_EQ(OtherFiles(), std::set<std::string>{});
}

// Once opened, the machine stays the folder that was opened, whatever takes
// its name: a swap with another machine changes nothing of the other one.
TEST_F(RegistryWrite, AMachineFolderSwappedAfterItWasOpenedIsStillTheOneWritten)
{
    TempMachine other;
    // A second machine with its own system.reg, to show it is never touched.
    other.WriteSystemReg(WORM_RUN_SECTION);
    std::string otherBefore = other.SystemReg();
    // The machine is opened by its real path; only afterwards is the folder renamed and a link to
    // the other machine put under its name.
    win::machine::Use(win::machine::Machine::OpenPrefix(m_machine.Root()));
    fs::path aside = m_outside / "aside";
    fs::rename(m_machine.Root(), aside);
    fs::create_directory_symlink(other.Root(), m_machine.Root());

    EXPECT_EQ(SetStartPage("about:blank"), ERROR_SUCCESS);
    EXPECT_EQ(registry::AppendMultiString("Software\\New", "List", {"x"}), ERROR_SUCCESS);

    // The other machine's file is byte-identical.
    EXPECT_EQ(other.SystemReg(), otherBefore);
    // Both writes landed in the folder that was opened, now under its new name.
    EXPECT_NE(ReadWholeFile(aside / "system.reg").find("about:blank"), std::string::npos);
    // The link is removed and the folder put back under its name, as the fixture's m_machine
    // expects.
    fs::remove(m_machine.Root());
    fs::rename(aside, m_machine.Root());
}

TEST_F(RegistryWrite, AWriteByRootKeepsTheOwnerGroupAndModeOfTheUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can write a file that another user owns";
    struct Case {
        const char* what;
        bool fileExists;
        mode_t expectedMode;
    };
    const Case cases[] = {
        {"the user's system.reg keeps its owner and mode", true, 0640},
        {"a new system.reg belongs to the machine's owner", false, 0644},
    };
    // The machine root is given to another uid and gid, so that a new file's owner can come from
    // it.
    ASSERT_EQ(::chown(m_machine.Root().c_str(), 1234, 1235), 0);
    for (const auto& [what, fileExists, expectedMode] : cases) {
        SCOPED_TRACE(what);
        // An existing file must keep its owner, group and 0640 mode. A missing one is created
        // owned like the root, with mode 0644.
        if (fileExists) {
            WriteWholeFile(m_machine.SystemRegPath(), m_sample);
            ASSERT_EQ(::chown(m_machine.SystemRegPath().c_str(), 1234, 1235), 0);
            ASSERT_EQ(::chmod(m_machine.SystemRegPath().c_str(), 0640), 0);
        } else {
            fs::remove(m_machine.SystemRegPath());
        }
        EXPECT_EQ(registry::AppendMultiString("Software\\New", "List", {what}), ERROR_SUCCESS);
        struct stat st;
        ASSERT_EQ(::stat(m_machine.SystemRegPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 1235u);
        EXPECT_EQ(st.st_mode & 07777, expectedMode);
    }
}

TEST_F(RegistryWrite, AReplacementLeftByAKilledRunNeverBecomesTheRegistry)
{
    // The sample plus a key the writer never adds, so any of these files becoming system.reg would
    // show.
    std::string stale = m_sample + "\n[Software\\\\Stale] 1700000000\n#time=1\n\"x\"=\"y\"\n";
    // One name of the older form and two of the replacement pattern. The third shows that the
    // pattern is not limited to sixteen hex digits.
    const std::vector<std::string> names = {"system.reg.new", "system.reg.0123456789abcdef.new", "system.reg.1.new"};
    for (const auto& name : names)
        WriteWholeFile(m_machine.Root() / name, stale);
    EXPECT_EQ(SetStartPage("about:blank"), ERROR_SUCCESS);
    EXPECT_EQ(StartPage(), "about:blank");
    // The stale key is absent, so none of the leftovers was renamed into place.
    EXPECT_FALSE(registry::KeyExists(registry::Hive::LocalMachine, "Software\\Stale"));
    EXPECT_EQ(OtherFiles(), std::set<std::string>{"system.reg.new"})
        << "our own leftovers go; a file of another name is not ours to remove";
}

TEST_F(RegistryWrite, NoWriteWhileAWineServerRunsForTheMachine)
{
    WineServerLock server(m_machine.Root());
    // The lock file exists but nobody holds it, which must not count as a running server.
    WriteWholeFile(server.Path(), "");
    EXPECT_FALSE(detail::WineServerRunning(m_machine.Root())) << "a lock file nobody holds";
    EXPECT_EQ(SetStartPage("about:blank"), ERROR_SUCCESS);

    // Take holds the lock, as a running server does.
    server.Take();
    EXPECT_TRUE(detail::WineServerRunning(m_machine.Root()));
    std::string text = m_machine.SystemReg();
    HKEY key = nullptr;
    // Opening keys and reading still work while the server runs; only writes are refused.
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS)
        << "reading goes on";
    // Every kind of write is refused with ERROR_SHARING_VIOLATION, and the file and the earlier
    // value are unchanged.
    EXPECT_EQ(RegDeleteValueA(key, "MSKernel32"), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(SetStartPage("http://elsewhere/"), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(registry::AppendMultiString("System\\CurrentControlSet\\Control\\Session Manager",
                                          "PendingFileRenameOperations", {"\\??\\C:\\a", ""}),
              ERROR_SHARING_VIOLATION);
    EXPECT_EQ(m_machine.SystemReg(), text);
    EXPECT_EQ(StartPage(), "about:blank");

    // After the release, a handle opened during the lock can write again.
    server.Release();
    EXPECT_EQ(RegDeleteValueA(key, "MSKernel32"), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryWrite, NoWriteWhileAnotherProcessHoldsTheWineServerLock)
{
    WineServerLock server(m_machine.Root());
    // The ready pipe runs from the child to the parent, and the done pipe from the parent to the
    // child.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    if (pid == 0) {  // holds the lock as the Wine server does: a process-owned fcntl lock
        // Locks the first byte, as a server holding the lock would.
        int fd = ::open(server.Path().c_str(), O_RDWR | O_CREAT, 0600);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 1;
        // 'y' tells the parent the lock is held. The child then waits on the done pipe, so the
        // lock lasts until the parent is finished.
        char c = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // If the child could not take the lock, the rest of the test would prove nothing.
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(SetStartPage("about:blank"), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(m_machine.SystemReg(), m_sample);
    (void)!::write(done[1], "x", 1);
    ::waitpid(pid, nullptr, 0);
    // An fcntl lock ends with the process that held it, so once the child has exited, writing
    // works again.
    EXPECT_EQ(SetStartPage("about:blank"), ERROR_SUCCESS);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}

TEST_F(RegistryWrite, AFileThatCannotBeParsedIsNeverOverwritten)
{
    // Opened while the file is still good, so writes through an already open handle are checked
    // against the corrupt files too.
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, MAIN, 0, KEY_ALL_ACCESS, &opened), ERROR_SUCCESS);
    const std::vector<std::pair<const char*, std::string>> files = {
        {"torn in a hex value", m_sample.substr(0, m_sample.find("00,64,00"))},
        {"not a registry file", "garbage\n"},
        {"a header of another program", "REGEDIT4\n" + m_sample.substr(m_sample.find('\n') + 1)},
    };
    for (const auto& [what, text] : files) {
        WriteWholeFile(m_machine.SystemRegPath(), text);
        HKEY key = nullptr;
        char buffer[260];
        // RegQueryValueA takes its size as a LONG.
        LONG size = sizeof buffer;
        // Every read and write path reports ERROR_BADDB. The direct readers find nothing, and the
        // file stays byte-identical.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, MAIN, 0, KEY_ALL_ACCESS, &key), ERROR_BADDB) << what;
        EXPECT_EQ(key, nullptr) << what;
        EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", buffer, &size), ERROR_BADDB) << what;
        EXPECT_EQ(RegSetValueExA(opened, "Start Page", 0, REG_SZ, reinterpret_cast<const BYTE*>("about:blank"), 12),
                  ERROR_BADDB)
            << what;
        EXPECT_EQ(RegDeleteValueA(opened, "Start Page"), ERROR_BADDB) << what;
        EXPECT_EQ(registry::AppendMultiString("Software\\X", "Y", {"z"}), ERROR_BADDB) << what;
        EXPECT_EQ(registry::ReadText(registry::Hive::LocalMachine, MAIN, "Start Page"), std::nullopt) << what;
        EXPECT_FALSE(registry::KeyExists(registry::Hive::LocalMachine, "Software")) << what;
        EXPECT_EQ(m_machine.SystemReg(), text) << what;
    }
    RegCloseKey(opened);
}

TEST_F(RegistryWrite, AnEmptyOrMissingFileIsAnEmptyRegistry)
{
    // A missing file and an empty one must behave the same.
    for (bool missing : {true, false}) {
        if (missing)
            fs::remove(m_machine.SystemRegPath());
        else
            WriteWholeFile(m_machine.SystemRegPath(), "");
        HKEY key = nullptr;
        // No key below the root exists.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, MAIN, 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
        // A null subkey opens the hive root itself.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        // Deleting a value at the root is denied, not reported as a missing value.
        EXPECT_EQ(RegDeleteValueA(key, "x"), ERROR_ACCESS_DENIED);
        RegCloseKey(key);
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_QUERY_VALUE, &key), ERROR_FILE_NOT_FOUND);
        // None of these reads creates a file where there was none.
        EXPECT_EQ(fs::exists(m_machine.SystemRegPath()), !missing) << "reading makes no file";
    }
}

}  // namespace
