// For tests: a callback run at each step of appending to a file, so that a
// test can stop the process there.
#pragma once

#include <functional>

namespace win::crt::detail {

// Opened: fopen "ab+" has opened or created the file. Written: _write on a
// descriptor opened for appending has returned.
enum class AppendStep { Opened, Written };

void SetAppendHook(std::function<void(AppendStep)> hook);
void RunAppendHook(AppendStep step);

}  // namespace win::crt::detail
