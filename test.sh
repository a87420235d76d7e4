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
# A stage that runs beside the others, on the core they leave: its output
# is kept in a file and shown, with its time, when it is waited for.
background_pid=0 background_name="" background_log=""
stage_in_background() {  # stage_in_background NAME COMMAND...
  background_name=$1 background_log=$(mktemp)
  shift
  echo "== $background_name (beside what follows)"
  (status=0
    stage "$background_name" "$@" >"$background_log" 2>&1 || status=$?
    printf '%s\n' "${stages[-1]}" >"$background_log.time"
    exit $status) &
  background_pid=$!
}
wait_for_background_stage() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=0
  cat "$background_log"
  stages+=("$(cat "$background_log.time")")
  rm -f "$background_log" "$background_log.time"
  return $status
}
print_stage_times() {
  if ((background_pid != 0)); then
    # The fuzzer itself ends within its minute.
    pkill -P "$background_pid" 2>/dev/null || true
    kill "$background_pid" 2>/dev/null || true
    stages+=("    -  $background_name: stopped, a stage beside it failed")
  fi
  echo "== stage times"
  printf '%s\n' "${stages[@]}"
  printf '%5d s  in all\n' "$SECONDS"
}
trap print_stage_times EXIT

# Every build links with lld, in half the time of the default linker, and
# gives its objects line tables only (-g1), as the sanitized builds do: they
# serve the tests, and full debug information costs a fifth of the compile.
build() {  # build DIR TARGET [cmake options...]
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON -DBUILD_TESTING=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-}" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-}" "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" --target "$target"
}
run_tests() {  # run_tests DIR ctest options...
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

# The unit tests run only under the sanitizers; the test executables are
# left out of this build's "all", except those the end-to-end tests run and
# those of the plain build's own limits and deadlines (label "plain").
stage "plain build" build build all -DORVANE_BUILD_BENCH=ON -DORVANE_TESTS_IN_ALL=OFF
stage "plain: end-to-end, install, style, benchmark smoke and plain-build tests" \
  run_tests build -L 'e2e|install|style|bench|plain'

# Every unit test, and the timeout check over every test registered.
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp print_suppressions=0"
stage "AddressSanitizer + UndefinedBehaviorSanitizer build" \
  build build-asan orvane_tests -DORVANE_SANITIZE="address;undefined" -DORVANE_BUILD_BENCH=OFF
stage "AddressSanitizer + UndefinedBehaviorSanitizer: unit tests, with leak checking" \
  run_tests build-asan -LE 'e2e|install|bench|plain' -E '^code_style$'
unset ASAN_OPTIONS LSAN_OPTIONS

# The fuzzing keeps one core for a minute: it runs beside the
# ThreadSanitizer build and tests.
stage_in_background "registry file fuzzing" tests/fuzz/run.sh 60 1
export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp"
stage "ThreadSanitizer build" build build-tsan orvane_threads_tests -DORVANE_SANITIZE=thread -DORVANE_BUILD_BENCH=OFF
stage "ThreadSanitizer: threaded tests" run_tests build-tsan -L threads
unset TSAN_OPTIONS
wait_for_background_stage
