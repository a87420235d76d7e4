// Running out of memory in a registry call is a status, never an exception
// that leaves the call. Its own program: it replaces the allocation so that
// a request for a large block fails, as it does on a machine without the
// memory.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/advapi32/winreg.h"
#include "platform/machine/registry/machine_registry.h"
#include "tests/support/temp_machine.h"

namespace {

// Below the registry's file size limit, far above any block the tests need otherwise.
constexpr std::size_t REFUSED_SIZE = std::size_t{64} << 20;
constexpr off_t FILE_SIZE = off_t{100} << 20;

}  // namespace

void* operator new(std::size_t size)
{
    if (size < REFUSED_SIZE)
        if (void* block = std::malloc(size ? size : 1))
            return block;
    throw std::bad_alloc();
}

// Inlined into a `new` of the replaced operator above, GCC takes these for a
// free() of a block that did not come from malloc().
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
#pragma GCC diagnostic pop

namespace {

using namespace win;

TEST(RegistryMemory, AHiveTooLargeForMemoryIsAStatus)
{
    TempMachine machine;
    for (const auto& file : {machine.SystemRegPath(), machine.UserRegPath()}) {
        WriteWholeFile(file, "");
        ASSERT_EQ(::truncate(file.c_str(), FILE_SIZE), 0);
    }

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS, &key), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(key, nullptr);
    char buffer[64];
    LONG size = sizeof buffer;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", buffer, &size), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(registry::AppendMultiString("Software\\New", "List", {"x"}), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(registry::ReadText(registry::Hive::CurrentUser, "Software\\Wine", "Version"), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat(machine.SystemRegPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, FILE_SIZE) << "the file is left as it was";
}

}  // namespace
