// Small test programs, written at test time into a temporary folder that is
// put first on PATH, that record the arguments they were started with.
#pragma once

#include "tests/support/deadline.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

class RecordingPrograms {
public:
    RecordingPrograms()
        : m_dir(std::filesystem::temp_directory_path() /
                ("orvane-programs-" + std::to_string(::getpid()) + "-" + std::to_string(m_counter++)))
    {
        std::filesystem::create_directories(bin());
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        UsePath(bin().string() + ":" + m_savedPath);
    }
    ~RecordingPrograms()
    {
        UsePath(m_savedPath);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    RecordingPrograms(const RecordingPrograms&) = delete;
    RecordingPrograms& operator=(const RecordingPrograms&) = delete;

    std::filesystem::path dir() const { return m_dir; }
    std::filesystem::path bin() const { return m_dir / "bin"; }

    static void UsePath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

    // Writes an executable script at file that records its arguments under
    // name and exits with exitCode.
    void Write(const std::filesystem::path& file, const std::string& name, int exitCode = 0) const
    {
        std::filesystem::path record = m_dir / (name + ".args");
        std::ofstream(file) << "#!/bin/sh\n"
                            << "printf '%s\\0' \"$@\" > '" << record.string() << ".tmp'\n"
                            << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n"
                            << "exit " << exitCode << "\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    // Writes a recording program called name into the folder on PATH.
    void WriteOnPath(const std::string& name, int exitCode = 0) const { Write(bin() / name, name, exitCode); }

    // The arguments that program name recorded, waiting a while for a program
    // that runs on its own; nullopt when it never ran.
    std::optional<std::vector<std::string>> Arguments(const std::string& name, bool wait = false) const
    {
        std::filesystem::path record = m_dir / (name + ".args");
        if (wait)
            WaitUntil([&] { return std::filesystem::exists(record); }, "the program " + name + " to run",
                      std::chrono::milliseconds(10));
        std::ifstream in(record, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::vector<std::string> arguments;
        std::string argument;
        while (std::getline(in, argument, '\0'))
            arguments.push_back(argument);
        return arguments;
    }

private:
    static inline int m_counter = 0;
    std::filesystem::path m_dir;
    std::string m_savedPath;
};
