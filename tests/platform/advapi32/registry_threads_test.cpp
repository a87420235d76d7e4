// Several writers at once, in threads and in processes: no update is lost,
// and readers always see a whole registry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/advapi32/machine_registry.h"
#include "platform/advapi32/registry_file.h"
#include "platform/advapi32/registry_store.h"
#include "platform/advapi32/registry_text.h"
#include "platform/advapi32/winreg.h"
#include "temp_machine.h"

namespace {

using namespace win;
using advapi32_test::TempMachine;
namespace detail = win::registry::detail;

constexpr const char* kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPending = "PendingFileRenameOperations";

// The items of the pending-operations list as the file holds them now.
std::multiset<std::string> PendingItems()
{
    // Reads the machine hive straight from its file, so the items reflect what was written, not
    // what any handle holds.
    auto snapshot = detail::Load(registry::Hive::LocalMachine);
    EXPECT_EQ(snapshot.status, ERROR_SUCCESS);
    std::multiset<std::string> items;
    if (snapshot.status != ERROR_SUCCESS)
        return items;
    // Resolves the key from the hive root, following its path split into names.
    auto key = snapshot.file->Resolve({}, detail::SplitPath(detail::Utf8ToUtf16(kSessionManager)));
    const detail::Value* value = key ? snapshot.file->Find(*key, u"PendingFileRenameOperations") : nullptr;
    if (!value)
        return items;
    // ToUnits turns the stored bytes into UTF-16 units. The loop cuts at each NUL and skips empty
    // pieces, so "a\0\0b\0" yields a and b. The list terminator and the empty strings appended
    // below add no items.
    std::u16string units = detail::ToUnits(value->data);
    std::size_t start = 0;
    for (std::size_t end; (end = units.find(u'\0', start)) != std::u16string::npos; start = end + 1)
        if (end > start)
            items.insert(detail::Utf16ToUtf8(units.substr(start, end - start)));
    return items;
}

void AppendItems(const std::string& prefix, int count)
{
    // Each call appends one item and an empty string. ASSERT here ends only the thread running
    // this helper.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(registry::AppendMultiString(kSessionManager, kPending, {prefix + std::to_string(i), ""}),
                  ERROR_SUCCESS);
}

TEST(RegistryThreads, WritersInThreadsAndProcessesLoseNoUpdate)
{
    TempMachine machine;
    machine.UseSamples();
    constexpr int kEach = 15;
    // The second process starts before this one has threads of its own.
    pid_t child = ::fork();
    // The child leaves through _exit so that it runs none of the test framework's exit handling; 1
    // reports a failed append.
    if (child == 0) {
        for (int i = 0; i < kEach; ++i)
            if (registry::AppendMultiString(kSessionManager, kPending, {"process " + std::to_string(i), ""}) !=
                ERROR_SUCCESS)
                ::_exit(1);
        ::_exit(0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(AppendItems, "thread " + std::to_string(t) + " item ", kEach);
    for (auto& thread : threads)
        thread.join();
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have exited normally with status 0.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The one item the sample hive already holds. 1 + 15 + 3 * 15 gives 61 items expected; the
    // multiset ignores order but counts duplicates.
    std::multiset<std::string> expected = {"\\??\\C:\\windows\\old.dll"};
    for (int i = 0; i < kEach; ++i) {
        expected.insert("process " + std::to_string(i));
        for (int t = 0; t < 3; ++t)
            expected.insert("thread " + std::to_string(t) + " item " + std::to_string(i));
    }
    EXPECT_EQ(PendingItems(), expected);
}

TEST(RegistryThreads, HandleCallsFromSeveralThreads)
{
    TempMachine machine;
    machine.UseSamples();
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
                // A failed open, a failed query or a wrong text each count as one bad read.
                // RegCloseKey runs even when the open failed and key is still nullptr.
                if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS ||
                    RegQueryValueA(key, nullptr, text, &size) != ERROR_SUCCESS || std::string(text) != "htmlfile")
                    ++badReads;
                RegCloseKey(key);
                // A second read through the text interface, which does not go through a handle.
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
                // The size includes the terminating NUL.
                ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                         static_cast<DWORD>(name.size() + 1)),
                          ERROR_SUCCESS);
                // Odd-numbered values are deleted right after they are set, so deletes overlap the
                // other writers' sets.
                if (i % 2) {
                    ASSERT_EQ(RegDeleteValueA(key, name.c_str()), ERROR_SUCCESS);
                }
            }
            ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        });
    for (auto& writer : writers)
        writer.join();
    // The readers are stopped only after all writers finish, so reads overlap every write.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(badReads, 0);
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 10; ++i) {
            std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            auto text = registry::ReadText(registry::Hive::LocalMachine,
                                           "Software\\Microsoft\\Windows\\CurrentVersion\\Run", name);
            // Even names remain with their own name as text; odd ones are gone. For example, w1-4
            // reads "w1-4" and w1-3 is absent.
            EXPECT_EQ(text, i % 2 ? std::nullopt : std::optional<std::string>(name)) << name;
        }
}

}  // namespace
