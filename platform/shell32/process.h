// Starting programs as processes of their own, without a shell between.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace win::shell {

// Starts the program with argv {program, arguments...} and the current
// environment; where this process has raised its soft limit on open files,
// the child gets the one it started with. 0 and the child's id in pid, or
// the errno of the failure.
int StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments, int& pid);

// Reaps the child in the background once it ends, so it leaves no zombie.
void ReapWhenDone(int pid);

// Waits for the child to end: its exit code, or -1 when it did not exit normally.
int WaitForExit(int pid);

}  // namespace win::shell
