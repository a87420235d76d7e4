// `orvane scan`, `orvane --help` and `orvane --version`: the program from a
// terminal or a script, without a display.
#pragma once

// Runs the command that the arguments name; its exit status.
int RunCommandLine(int argc, char** argv);
