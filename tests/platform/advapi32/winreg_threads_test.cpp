// The registry calls from several threads at once, as the user-interface
// thread reads while the scan worker writes.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/advapi32/winreg.h"
#include "platform/machine/registry/machine_registry.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;

// Two reader threads loop over one class-root read and one drive-setting read while three writer
// threads each set ten values under the Run key and delete every odd one, so both kinds of reads
// run while values are being added and removed.
TEST(WinregThreads, HandleCallsFromSeveralThreads)
{
    TempMachine machine;
    machine.UseSampleHives();
    // Readers count failures instead of asserting, so a bad read from any thread shows up in the
    // single check after all threads have joined.
    std::atomic<bool> stop = false;
    std::atomic<int> badReads = 0;
    // Readers, as the user-interface thread reads the web-page program.
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                HKEY key = nullptr;
                char text[260];
                LONG size = sizeof text;
                // The || chain stops at the first failure, so a failed open, a failed query or a
                // wrong default text each adds just one bad read.
                if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS ||
                    RegQueryValueA(key, nullptr, text, &size) != ERROR_SUCCESS || std::string(text) != "htmlfile")
                    ++badReads;
                RegCloseKey(key);
                if (!registry::ReadText(registry::Hive::LocalMachine, "Software\\Wine\\Drives", "d:"))
                    ++badReads;
            }
        });
    // Writers, each to values of its own, as the scan worker writes.
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([w] {
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                    KEY_ALL_ACCESS, &key),
                      ERROR_SUCCESS);
            for (int i = 0; i < 10; ++i) {
                std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                // The size counts the terminating NUL: "w0-3" has 4 characters and is written as 5
                // bytes.
                ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                         static_cast<DWORD>(name.size() + 1)),
                          ERROR_SUCCESS);
                // Each odd-numbered value is deleted right after it is set, so the final check
                // expects it to be absent.
                if (i % 2) {
                    ASSERT_EQ(RegDeleteValueA(key, name.c_str()), ERROR_SUCCESS);
                }
            }
            ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        });
    for (auto& writer : writers)
        writer.join();
    // Readers are stopped only after every writer has joined, so their reads span the whole write
    // phase.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(badReads, 0);
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 10; ++i) {
            std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            auto text = registry::ReadText(registry::Hive::LocalMachine,
                                           "Software\\Microsoft\\Windows\\CurrentVersion\\Run", name);
            // Even indices must survive with their own name as text and odd ones must be gone:
            // "w2-4" reads back as "w2-4", "w2-5" as nullopt.
            EXPECT_EQ(text, i % 2 ? std::nullopt : std::optional<std::string>(name)) << name;
        }
}

}  // namespace
