#!/usr/bin/env bash
# Fails when a source file strays from .clang-format or from the naming rules
# that can be told from the text alone: file names are snake_case, data
# members carry m_ rather than a trailing underscore, named constants are
# UPPER_SNAKE_CASE rather than kCamelCase.
set -uo pipefail
cd "$1"

mapfile -t sources < <(find engine platform framework scan controls ui bench dist tests \
  \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
status=0

# clang-format on every core, a batch of files a process.
if ! printf '%s\0' "${sources[@]}" | xargs -0 -n 32 -P "$(nproc)" clang-format --dry-run --Werror; then
  echo "Not formatted as .clang-format says: run clang-format -i on the files above." >&2
  status=1
fi
names=$(printf '%s\n' "${sources[@]}" | grep -E '[^/]*[A-Z-][^/]*$')
if [ -n "$names" ]; then
  printf '%s\nName these files in snake_case.\n' "$names" >&2
  status=1
fi
# Prints the lines that match $1 outside string literals and line comments,
# as file:line:text, all files in one process.
code_matching() {
  PATTERN=$1 perl -ne 's/"([^"\\]|\\.)*"/""/g; s|//.*||; print "$ARGV:$.:$_" if /$ENV{PATTERN}/; close ARGV if eof' \
    "${sources[@]}"
}
constants=$(code_matching '\b(constexpr|const)\b[^=;(]*\bk[A-Z][A-Za-z0-9]*\b *(=|\[|\{)')
if [ -n "$constants" ]; then
  printf '%s\nName these constants in UPPER_SNAKE_CASE.\n' "$constants" >&2
  status=1
fi
members=$(code_matching '\b[a-z][A-Za-z0-9]*_\b')
if [ -n "$members" ]; then
  printf '%s\nGive these members the m_ prefix instead of a trailing underscore.\n' "$members" >&2
  status=1
fi
exit $status
