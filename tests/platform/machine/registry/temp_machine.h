// A machine root of its own for one test: a fresh temporary directory that
// every platform call uses until the test ends, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine/machine.h"

namespace registry_test {

// The sample registry files kept beside these tests.
inline std::filesystem::path DataFile(const std::string& name)
{
    return std::filesystem::path(REGISTRY_TEST_DATA) / name;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class TempMachine {
public:
    TempMachine()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "registry-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary machine root");
        root_ = pattern;
        win::machine::UseRoot(root_);
    }
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;
    ~TempMachine()
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path system() const { return root_ / "system.reg"; }
    std::filesystem::path user() const { return root_ / "user.reg"; }

    // Lays the sample files down as this machine's system.reg and user.reg.
    void UseSamples() const
    {
        std::filesystem::copy_file(DataFile("wine-system.reg"), system());
        std::filesystem::copy_file(DataFile("wine-user-win98.reg"), user());
    }

    std::string SystemText() const { return ReadFile(system()); }

private:
    std::filesystem::path root_;
};

}  // namespace registry_test
