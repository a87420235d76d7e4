// The owner's Wine server where Debian's Wine keeps it: a folder wine-XXXXXX
// in the temporary folder that the machine's file `wineserver` names. Made by
// the machine's owner (nobody) while root writes the registry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/registry/machine_registry.h"
#include "platform/machine/registry/wine_server.h"
#include "tests/support/temp_machine.h"
#include "tests/support/wine_server_lock.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

// OWNER and OWNER_GROUP are the user and group the machine root and the server are handed to;
// STRANGER is a different user, used for links and folders the owner did not make.
constexpr uid_t OWNER = 65534;
constexpr gid_t OWNER_GROUP = 65534;
constexpr uid_t STRANGER = 12345;

// A sticky folder that anyone can write, as /tmp is, removed with the object.
class StickyFolder {
public:
    // m_path stays empty when either mkdtemp or chmod fails, so the test can check Path() before
    // use and the destructor then removes nothing; 01777 gives everyone write access plus the
    // sticky bit, as on /tmp.
    StickyFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "orvane-tmp-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr && ::chmod(pattern.c_str(), 01777) == 0)
            m_path = pattern;
    }
    ~StickyFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Makes a link at `at` to `target` that `uid` owns.
void LinkOwnedBy(const fs::path& target, const fs::path& at, uid_t uid)
{
    // lchown changes the owner of the link itself, not of the folder it points to; only that owner
    // separates the two link cases below.
    fs::create_symlink(target, at);
    ASSERT_EQ(::lchown(at.c_str(), uid, OWNER_GROUP), 0);
}

// Replaces the record's contents with folder and a newline, which changes the folder that the
// server check is sent to.
void Record(const fs::path& record, const std::string& folder)
{
    WriteWholeFile(record, folder + "\n");
}

// bHoldLock says whether the server takes its lock when made; change, when set, alters things
// after the server started; bRunning is the answer WineServerRunning must give, and it also
// decides whether the write below is refused.
struct Case {
    const char* name;
    bool bHoldLock;
    // Changes the server's files after it started; the sticky folder, the server.
    std::function<void(const fs::path&, const RecordedWineServer&)> change;
    bool bRunning;
};

TEST(WineServer, TheOwnersServerInTheFolderTheMachineRecordsStopsEveryWrite)
{
    // chown to other users needs root, so under any other user the test is skipped instead of
    // failing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make the machine and the server another user's";
    // Only the last part, wine-XXXXXX, so a case can reach the same folder again through a link
    // inside tmp.
    auto folderName = [](const RecordedWineServer& s) { return fs::path(s.Folder()).filename().string(); };
    const std::vector<Case> cases = {
        {"holding its lock", true, nullptr, true},
        {"gone, its socket and lock left behind", false, nullptr, false},
        {"its folder removed", true, [](const fs::path&, const RecordedWineServer& s) { fs::remove_all(s.Folder()); },
         false},
        {"reached through a link of the owner's", true,
         [&](const fs::path& tmp, const RecordedWineServer& s) {
             // tmp/mine points back at tmp, so tmp/mine/wine-XXXXXX is the server's own folder;
             // because OWNER made the link, the server still counts as running.
             LinkOwnedBy(tmp, tmp / "mine", OWNER);
             Record(s.Record(), (tmp / "mine" / folderName(s)).string());
         },
         true},
        {"reached only through a link another user made", true,
         [&](const fs::path& tmp, const RecordedWineServer& s) {
             // The same path through a link STRANGER made must not be followed, so the server
             // counts as not running although it still holds its lock.
             LinkOwnedBy(tmp, tmp / "theirs", STRANGER);
             Record(s.Record(), (tmp / "theirs" / folderName(s)).string());
         },
         false},
        {"in a folder another user owns", true,
         [](const fs::path&, const RecordedWineServer& s) {
             // The server folder now belongs to STRANGER, which must make it not the owner's
             // server.
             ASSERT_EQ(::chown(s.Folder().c_str(), STRANGER, OWNER_GROUP), 0);
         },
         false},
        {"named by a record that is a FIFO", true,
         [](const fs::path&, const RecordedWineServer& s) {
             // The record is removed first because mkfifo fails on a path that already exists.
             fs::remove(s.Record());
             ASSERT_EQ(::mkfifo(s.Record().c_str(), 0644), 0);
         },
         false},
        {"named by a record of a folder of another name", true,
         [](const fs::path&, const RecordedWineServer& s) {
             // The record now names tmp, the parent of the real server folder, so it points at the
             // wrong folder.
             Record(s.Record(), fs::path(s.Folder()).parent_path().string());
         },
         false},
    };
    // Each case builds its own machine, sticky folder and server, so no change carries over into
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempMachine machine;
        machine.UseSampleHives();
        // The root is handed to OWNER so the machine and the server belong to the same user.
        ASSERT_EQ(::chown(machine.Root().c_str(), OWNER, OWNER_GROUP), 0);
        StickyFolder tmp;
        ASSERT_FALSE(tmp.Path().empty());
        RecordedWineServer server(machine.Root(), tmp.Path(), OWNER, OWNER_GROUP, c.bHoldLock);
        // Confirms the server folder lies in this case's sticky folder, so the change callbacks
        // act on the folder the machine records.
        ASSERT_TRUE(server.Folder().starts_with(tmp.Path().string())) << server.Folder();
        if (c.change)
            c.change(tmp.Path(), server);
        std::string before = machine.SystemReg();

        EXPECT_EQ(registry::detail::WineServerRunning(machine.Root()), c.bRunning);
        // Adds an entry to PendingFileRenameOperations; with a running server this must give
        // ERROR_SHARING_VIOLATION and leave system.reg as it was, otherwise it must succeed and
        // change the file.
        LONG status = registry::AppendMultiString("System\\CurrentControlSet\\Control\\Session Manager",
                                                  "PendingFileRenameOperations", {"\\??\\C:\\a", ""});
        EXPECT_EQ(status, c.bRunning ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS);
        // Unchanged text must go with a running server, and changed text with no server.
        EXPECT_EQ(machine.SystemReg() == before, c.bRunning);
    }
}

}  // namespace
