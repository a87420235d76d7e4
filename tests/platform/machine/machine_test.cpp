#include <gtest/gtest.h>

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
        for (const char* name : {"WINEPREFIX", "HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("HOME", m_machine.Root().c_str(), 1);
    }
    void TearDown() override
    {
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
    EXPECT_NE(win::machine::ChooseRoot(), wine);

    std::ofstream(wine / "system.reg") << "WINE REGISTRY Version 2\n";
    EXPECT_EQ(win::machine::ChooseRoot(), wine);
}

TEST_F(MachineChoiceTest, DefaultMachineIsCreatedUnderTheDataHome)
{
    ::setenv("XDG_DATA_HOME", (m_machine.Root() / "data").c_str(), 1);
    fs::path own = m_machine.Root() / "data" / "orvane" / "machine";

    EXPECT_EQ(win::machine::ChooseRoot(), own);
    EXPECT_TRUE(fs::is_directory(own / "drive_c" / "windows"));
    EXPECT_EQ(fs::read_symlink(own / "dosdevices" / "c:"), fs::path("../drive_c"));
    EXPECT_EQ(fs::read_symlink(own / "dosdevices" / "z:"), fs::path("/"));
}

TEST_F(MachineChoiceTest, DefaultMachineFallsBackToLocalShare)
{
    EXPECT_EQ(win::machine::ChooseRoot(), m_machine.Root() / ".local" / "share" / "orvane" / "machine");
}

}  // namespace
