// Several writers of the store at once, in threads and in processes: no
// update is lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/registry/machine_registry.h"
#include "platform/machine/registry/registry_file.h"
#include "platform/machine/registry/registry_store.h"
#include "platform/machine/registry/registry_text.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;
namespace detail = win::registry::detail;

constexpr const char* SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* PENDING = "PendingFileRenameOperations";

// The items of the pending-operations list as the file holds them now.
std::multiset<std::string> PendingItems()
{
    // Load reads the file as it is now, independently of the writers, so the check sees only what
    // reached disk.
    auto snapshot = detail::Load(registry::Hive::LocalMachine);
    EXPECT_EQ(snapshot.status, ERROR_SUCCESS);
    std::multiset<std::string> items;
    if (snapshot.status != ERROR_SUCCESS)
        return items;
    // The path is resolved through the CurrentControlSet link to the section that actually holds
    // the list.
    auto key = snapshot.file->Resolve({}, detail::SplitPath(detail::Utf8ToUtf16(SESSION_MANAGER)));
    const detail::Value* value = key ? snapshot.file->Find(*key, u"PendingFileRenameOperations") : nullptr;
    if (!value)
        return items;
    std::u16string units = detail::ToUnits(value->data);
    std::size_t start = 0;
    // The data is split at each NUL. Empty items are skipped, so the empty strings each append
    // adds and the list's terminator are not counted.
    for (std::size_t end; (end = units.find(u'\0', start)) != std::u16string::npos; start = end + 1)
        if (end > start)
            items.insert(detail::Utf16ToUtf8(units.substr(start, end - start)));
    return items;
}

void AppendItems(const std::string& prefix, int count)
{
    // An ASSERT failure inside this void helper ends only the helper, but gtest still records it.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(registry::AppendMultiString(SESSION_MANAGER, PENDING, {prefix + std::to_string(i), ""}),
                  ERROR_SUCCESS);
}

TEST(RegistryThreads, WritersInThreadsAndProcessesLoseNoUpdate)
{
    TempMachine machine;
    machine.UseSampleHives();
    constexpr int EACH = 15;
    // The second process starts before this one has threads of its own.
    pid_t child = ::fork();
    // The child reports failure through its exit status, because gtest results do not cross the
    // fork; _exit keeps it from running the rest of the test.
    if (child == 0) {
        for (int i = 0; i < EACH; ++i)
            if (registry::AppendMultiString(SESSION_MANAGER, PENDING, {"process " + std::to_string(i), ""}) !=
                ERROR_SUCCESS)
                ::_exit(1);
        ::_exit(0);
    }
    std::vector<std::thread> threads;
    // Three threads in this process append at the same time as the child process, 15 items each.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(AppendItems, "thread " + std::to_string(t) + " item ", EACH);
    for (auto& thread : threads)
        thread.join();
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have exited normally with status 0, meaning every one of its appends
    // succeeded.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The sample's existing item plus all 60 new ones. A multiset catches a lost item and a
    // doubled one alike.
    std::multiset<std::string> expected = {"\\??\\C:\\windows\\old.dll"};
    for (int i = 0; i < EACH; ++i) {
        expected.insert("process " + std::to_string(i));
        for (int t = 0; t < 3; ++t)
            expected.insert("thread " + std::to_string(t) + " item " + std::to_string(i));
    }
    EXPECT_EQ(PendingItems(), expected);
}

}  // namespace
