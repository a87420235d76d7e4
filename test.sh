#!/usr/bin/env bash
# Sets up the machine, builds Orvane and runs every test: a plain build,
# an AddressSanitizer + UndefinedBehaviorSanitizer build and a
# ThreadSanitizer build of the threaded tests, and a minute of fuzzing the
# registry file parser and writer.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
./scripts/install-deps.sh

jobs=$(nproc)
build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== plain build"
build build
(cd build && ctest --output-on-failure -j "$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
build build-asan -DORVANE_SANITIZE="address;undefined"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" -LE e2e)

echo "== ThreadSanitizer"
build build-tsan -DORVANE_SANITIZE=thread
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp" ctest --output-on-failure -j "$jobs" -L threads)

echo "== registry file fuzzing"
tests/fuzz/run.sh 60 1
