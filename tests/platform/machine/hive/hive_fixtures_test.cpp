// The committed hive fixtures are what their script writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/machine/hive/hive_fixture.h"

namespace {

TEST(HiveFixturesTest, ScriptWritesTheCommittedBytes)
{
    HiveFolder folder;
    // Each path is wrapped in single quotes, so the shell passes it as one argument even when it
    // holds spaces.
    std::string command =
        "python3 '" + FixturePath("make_hive_fixtures.py").string() + "' '" + folder.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"empty.hive", "win95-system.dat"}) {
        SCOPED_TRACE(name);
        // EXPECT_TRUE keeps a mismatch from printing both files' bytes; the note alone says what
        // failed.
        EXPECT_TRUE(ReadBytes(folder / name) == ReadBytes(FixturePath(name))) << "the bytes changed";
    }
}

TEST(HiveFixturesTest, ASecondReaderReadsTheEmptyHive)
{
    // A hive with nothing in it lists as its root key alone.
    EXPECT_EQ(ReglookupDump(FixturePath("empty.hive")), std::multiset<std::string>{"/,KEY,"});
}

}  // namespace
