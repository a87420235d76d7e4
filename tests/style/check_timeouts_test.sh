#!/usr/bin/env bash
# check_timeouts.py against a build tree of three tests: one bare, one whose
# properties shifted into its labels, one sound. Only the first two fail.
# Usage: check_timeouts_test.sh CMAKE CTEST
set -euo pipefail
cmake=${1:?usage: $0 CMAKE CTEST}
ctest=${2:?usage: $0 CMAKE CTEST}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-timeouts.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(timeouts LANGUAGES NONE)
enable_testing()
add_test(NAME bare COMMAND true)
add_test(NAME shifted COMMAND true --gtest_filter=Suite.shifted)
set_tests_properties(shifted PROPERTIES LABELS TIMEOUT 30 ENVIRONMENT)
add_test(NAME sound COMMAND true --gtest_filter=Suite.sound)
set_tests_properties(sound PROPERTIES TIMEOUT 30 ENVIRONMENT ORVANE_TEST_TIMEOUT=30 LABELS threads)
CMAKE
"$cmake" -S "$work" -B "$work/build" >/dev/null

if python3 "$(dirname "$0")/check_timeouts.py" "$ctest" "$work/build" 2>"$work/errors"; then
    echo "FAIL: the check passed a test without a timeout" >&2
    exit 1
fi
cat "$work/errors"
expected="bare: no TIMEOUT
shifted: no TIMEOUT
shifted: a label named TIMEOUT"
[[ $(cat "$work/errors") == "$expected" ]] || { echo "FAIL: expected exactly:" >&2; echo "$expected" >&2; exit 1; }
echo "PASS"
