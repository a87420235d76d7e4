// The built orvane run as from a shell: a process of its own with standard
// output and error captured, no display, its home in a folder of the test's,
// and, when the tests run as root, subject to file permissions like a user.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

class ProgramRun {
public:
    ProgramRun(const std::vector<std::string>& arguments, const std::filesystem::path& home);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Reads until standard output holds text; false when it ended without.
    bool WaitForOutput(const std::string& text);
    void Interrupt();
    // Reads both streams to their end and waits for the exit.
    ProgramResult Finish();

private:
    // Reads what is there on either stream; false once both have ended.
    bool ReadSome();

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    ProgramResult m_result;
};

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& home);
