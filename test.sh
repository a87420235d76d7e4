#!/usr/bin/env bash
# Sets up the machine, builds Orvane with warnings as errors and runs every
# test: a plain build, an AddressSanitizer + UndefinedBehaviorSanitizer
# build with leak checking, a ThreadSanitizer build of the threaded tests,
# and a minute of fuzzing the registry file parser and writer.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
./scripts/install-deps.sh --tests

jobs=$(nproc)
build() {  # build DIR TARGET [cmake options...]
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_WERROR=ON -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
}

echo "== plain build"
build build all -DORVANE_BUILD_BENCH=ON
(cd build && ctest --output-on-failure -j "$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer, with leak checking"
# The test executables only: the end-to-end, install and style tests run above.
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp print_suppressions=0"
build build-asan orvane_tests -DORVANE_SANITIZE="address;undefined" -DORVANE_BUILD_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE 'e2e|install|style')
unset ASAN_OPTIONS LSAN_OPTIONS

echo "== ThreadSanitizer"
export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp"
build build-tsan orvane_threads_tests -DORVANE_SANITIZE=thread -DORVANE_BUILD_BENCH=OFF
(cd build-tsan && ctest --output-on-failure -j "$jobs" -L threads)
unset TSAN_OPTIONS

echo "== registry file fuzzing"
tests/fuzz/run.sh 60 1
