#!/usr/bin/env bash
# Sets up the machine, builds Orvane with warnings as errors and runs every
# test: the unit tests once, in an AddressSanitizer + UndefinedBehaviorSanitizer
# build with leak checking; the end-to-end, install, style and benchmark smoke
# tests on a plain build of the program; the threaded tests in a
# ThreadSanitizer build; and a minute of fuzzing the registry file parser and
# writer. Prints how long each stage took at the end, passed or not.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
./scripts/install-deps.sh --tests

jobs=$(nproc)
# Every build, the fuzz target's too, compiles through ccache when it is there.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

stages=()
stage() {  # stage NAME COMMAND...: runs the command and notes its time
  local name=$1 started=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  stages+=("$(printf '%5d s  %s' $((SECONDS - started)) "$name")$( ((status == 0)) || echo ': FAILED')")
  return $status
}
print_stage_times() {
  echo "== stage times"
  printf '%s\n' "${stages[@]}"
  printf '%5d s  in all\n' "$SECONDS"
}
trap print_stage_times EXIT

build() {  # build DIR TARGET [cmake options...]
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON -DBUILD_TESTING=ON \
    -DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-}" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-}" "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" --target "$target"
}
run_tests() {  # run_tests DIR ctest options...
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

# The unit tests run only under the sanitizers; the test executables are
# left out of this build's "all", except those the end-to-end tests run.
stage "plain build" build build all -DORVANE_BUILD_BENCH=ON -DORVANE_TESTS_IN_ALL=OFF
stage "plain: end-to-end, install, style and benchmark smoke tests" \
  run_tests build -L 'e2e|install|style|bench'

# Every unit test, and the timeout check over every test registered.
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp print_suppressions=0"
stage "AddressSanitizer + UndefinedBehaviorSanitizer build" \
  build build-asan orvane_tests -DORVANE_SANITIZE="address;undefined" -DORVANE_BUILD_BENCH=OFF
stage "AddressSanitizer + UndefinedBehaviorSanitizer: unit tests, with leak checking" \
  run_tests build-asan -LE 'e2e|install|bench' -E '^code_style$'
unset ASAN_OPTIONS LSAN_OPTIONS

export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp"
stage "ThreadSanitizer build" build build-tsan orvane_threads_tests -DORVANE_SANITIZE=thread -DORVANE_BUILD_BENCH=OFF
stage "ThreadSanitizer: threaded tests" run_tests build-tsan -L threads
unset TSAN_OPTIONS

stage "registry file fuzzing" tests/fuzz/run.sh 60 1
