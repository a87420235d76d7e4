// The guard's command line: the paths it watches and how it answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct GuardOptions {
    std::vector<std::string> paths;
    bool bJson = false;
    // Every permission event is answered within this time of being read.
    std::chrono::milliseconds deadline{250};
    // Events waiting for a worker, at most; past it, opens are allowed at once.
    std::size_t nQueue = 1024;
};

// The options of `orvane-guard [--json] [--deadline-ms N] [--queue N] PATH...`,
// or nullopt with *pError saying what is wrong.
std::optional<GuardOptions> ParseGuardOptions(int argc, char** argv, std::string* pError);
