// `orvane restore [--to FOLDER] DIR [ENTRY|PATH]...`: puts files moved to the
// quarantine at DIR back where they were found, or into FOLDER.
#pragma once

// Runs the command on argv[2] onwards; its exit status.
int RunRestore(int argc, char** argv);
