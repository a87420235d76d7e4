// The built orvane run as from a shell: a process of its own with standard
// output and error captured, or on a terminal of its own, with no display,
// its home in a folder of the test's, and, when the tests run as root,
// subject to file permissions like a user. Every wait has a deadline.
#pragma once

#include <stdlib.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A folder of the test's that is removed with it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-cli-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    bool IsEmpty() const { return std::filesystem::is_empty(m_path); }

private:
    std::filesystem::path m_path;
};

struct ProgramResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;  // on a terminal: everything the terminal received
    std::string err;
};

// Where standard output or error goes: a pipe that the test reads, the
// full device, or a pipe whose reading end is closed (as `| head -0`).
enum class Sink { READ, FULL, CLOSED_PIPE };

struct Streams {
    Sink out = Sink::READ;
    Sink err = Sink::READ;
};

class ProgramRun {
public:
    // Standard input is the file input, or /dev/null without one.
    ProgramRun(const std::vector<std::string>& arguments, const std::filesystem::path& home, Streams streams = {},
               const std::filesystem::path& input = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Reads until standard output holds text; false when it ended without.
    bool WaitForOutput(const std::string& text);
    void Signal(int nSignal);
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

// The value of a line "name: value" of the text summary; "(missing)" without one.
std::string SummaryField(const std::string& out, const std::string& name);
// The verdict of the text summary: every line after the time.
std::string VerdictOf(const std::string& out);

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& home,
                         Streams streams = {});

// A program from PATH, such as python3, run with the test's environment.
ProgramResult RunTool(const std::vector<std::string>& command);

// The program on a pseudo-terminal of its own, which is standard input,
// output and error, as a person at a terminal runs it.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string>& arguments, const std::filesystem::path& home, int nColumns);
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads until done holds for what the terminal has received; false, and
    // the test fails naming what, when the program ended or time ran out.
    bool WaitUntil(const std::function<bool(const std::string& received)>& done, const std::string& what);
    // Gives the terminal another width, as a window resized does.
    void Resize(int nColumns);
    void Signal(int nSignal);
    const std::string& Received() const { return m_result.out; }
    // Reads to the end and waits for the exit.
    ProgramResult Finish();

private:
    // Reads what is there; false once the terminal has no writer left.
    bool ReadSome();

    pid_t m_pid = -1;
    int m_terminalFd = -1;
    ProgramResult m_result;
};
