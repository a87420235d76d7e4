/*
 * Two threads run the same sweep over separate directories at once, each counting files and asking
 * for a short path twenty times. Each thread must still see all 200 of its files.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/crt/io.h"
#include "platform/kernel32/fileapi.h"
#include "tests/platform/crt/sweep_walk.h"
#include "tests/support/temp_machine.h"

namespace {

TEST(FindThreadsTest, SearchesAndShortNamesRunSideBySide)
{
    TempMachine machine;
    for (int i = 0; i < 200; ++i) {
        machine.WriteFile("one/Long Name " + std::to_string(i) + ".txt");
        machine.WriteFile("two/Long Name " + std::to_string(i) + ".txt");
    }
    auto sweep = [](const std::string& directory, int& files) {
        for (int round = 0; round < 20; ++round) {
            int deepest = 0;
            files = CountFiles(directory, deepest);
            char shortPath[1024];
            win::GetShortPathNameA((directory + "\\Long Name 7.txt").c_str(), shortPath, sizeof shortPath);
        }
    };
    int first = 0, second = 0;
    // std::ref lets the thread write its count into first itself; a plain argument would be copied
    // into the thread.
    std::thread other(sweep, "C:\\one", std::ref(first));
    sweep("C:\\two", second);
    other.join();
    EXPECT_EQ(first, 200);
    EXPECT_EQ(second, 200);
}

}  // namespace
