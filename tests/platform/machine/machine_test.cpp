/*
 * Checks ChooseRoot, which picks a machine folder from the environment: WINEPREFIX first, then
 * ~/.wine only when it holds system.reg, and otherwise a default machine that is created under
 * XDG_DATA_HOME or, failing that, ~/.local/share. The fixture clears the three variables and
 * points HOME into a temporary folder, so only what each test sets decides the choice. A last test
 * opens each kind of machine and compares its drive letters, registry kind, start flag and drive
 * roots.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

// Sets the environment variables the choice reads, restoring them afterwards.
class MachineChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values from the runner's environment are removed so that they cannot steer the choice.
        // Each one is saved first, including whether it was set at all.
        for (const char* name : {"WINEPREFIX", "HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("HOME", m_machine.Root().c_str(), 1);
    }
    void TearDown() override
    {
        // Variables that were unset before are unset again, not set to empty.
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

    TempMachine m_machine;  // only for its temporary directory
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(MachineChoiceTest, WineprefixWinsOverEverything)
{
    fs::create_directories(m_machine.Root() / ".wine");
    std::ofstream(m_machine.Root() / ".wine" / "system.reg") << "WINE REGISTRY Version 2\n";
    ::setenv("WINEPREFIX", "/somewhere/prefix", 1);
    EXPECT_EQ(win::machine::ChooseRoot(), fs::path("/somewhere/prefix"));
}

TEST_F(MachineChoiceTest, HomeWineIsTakenOnlyWithASystemReg)
{
    fs::path wine = m_machine.Root() / ".wine";
    fs::create_directories(wine);
    ::setenv("XDG_DATA_HOME", (m_machine.Root() / "data").c_str(), 1);
    // A .wine folder without system.reg is passed over.
    EXPECT_NE(win::machine::ChooseRoot(), wine);

    std::ofstream(wine / "system.reg") << "WINE REGISTRY Version 2\n";
    EXPECT_EQ(win::machine::ChooseRoot(), wine);
}

TEST_F(MachineChoiceTest, DefaultMachineIsCreatedUnderTheDataHome)
{
    ::setenv("XDG_DATA_HOME", (m_machine.Root() / "data").c_str(), 1);
    fs::path own = m_machine.Root() / "data" / "orvane" / "machine";

    // Starts true, so the check proves that ChooseRoot cleared it.
    bool bStartedAgain = true;
    EXPECT_EQ(win::machine::ChooseRoot(&bStartedAgain), own);
    EXPECT_FALSE(bStartedAgain) << "our own default machine is never started again";
    EXPECT_TRUE(fs::is_directory(own / "drive_c" / "windows"));
    EXPECT_EQ(fs::read_symlink(own / "dosdevices" / "c:"), fs::path("../drive_c"));
    EXPECT_EQ(fs::read_symlink(own / "dosdevices" / "z:"), fs::path("/"));
}

TEST_F(MachineChoiceTest, DefaultMachineFallsBackToLocalShare)
{
    // Without XDG_DATA_HOME, the default goes under HOME/.local/share.
    EXPECT_EQ(win::machine::ChooseRoot(), m_machine.Root() / ".local" / "share" / "orvane" / "machine");
}

using win::machine::Machine;

// The identity of the drive's root as the machine opens it; 0 when it cannot.
ino_t DriveRootInode(const Machine& machine, char drive)
{
    // Opened with O_PATH, for identity only. A failed open or fstat yields 0, which never matches
    // a real inode.
    int fd = machine.OpenDriveRoot(drive, O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    bool bOpened = fd >= 0 && ::fstat(fd, &info) == 0;
    if (fd >= 0)
        ::close(fd);
    return bOpened ? info.st_ino : 0;
}

ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Each kind of machine, opened, says what it has; nothing else is asked.
TEST(OpenedMachine, SaysItsDrivesRegistryAndNextStart)
{
    TempMachine prefix;
    fs::create_directories(prefix.Root() / "d-root");
    prefix.LinkDrive('d', "../d-root");
    fs::path folder = prefix.Root() / "drive_c" / "windows";
    int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    struct Case {
        const char* name;
        std::shared_ptr<const Machine> machine;
        std::uint32_t letters;
        Machine::Registry registry;
        bool bStartedAgain;
        fs::path driveC;
    };
    // A letter's bit is its distance from 'a': C is 1 << 2, D is 1 << 3.
    const std::uint32_t C = 1u << 2, D = 1u << 3;
    const Case cases[] = {
        {"prefix", Machine::OpenPrefix(prefix.Root()), C | D, Machine::Registry::WINE_FILES, true, prefix.DriveC()},
        {"default", Machine::OpenPrefix(prefix.Root(), false), C | D, Machine::Registry::WINE_FILES, false,
         prefix.DriveC()},
        {"folder", Machine::OpenFolder(folderFd), C, Machine::Registry::NONE, false, folder},
        {"offline", Machine::OpenOffline(prefix.DriveC()), C, Machine::Registry::HIVE, false, prefix.DriveC()},
    };
    ::close(folderFd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.machine->DriveLetters(), c.letters);
        EXPECT_EQ(c.machine->RegistryKept(), c.registry);
        EXPECT_EQ(c.machine->IsStartedAgain(), c.bStartedAgain);
        EXPECT_EQ(DriveRootInode(*c.machine, 'c'), InodeOf(c.driveC));
        // Drive D opens exactly when the machine lists D among its letters.
        EXPECT_EQ(DriveRootInode(*c.machine, 'd') != 0, (c.letters & D) != 0);
    }
    EXPECT_EQ(cases[2].machine->Path(), folder) << "a folder is shown by its path";
    EXPECT_EQ(cases[3].machine->Offline().family, win::machine::Installation::NONE);
}

}  // namespace
