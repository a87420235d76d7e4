#!/usr/bin/env bash
# Makes DIR a drive whose Data folder holds many files (and an empty windows
# folder), once for every end-to-end test that sweeps one.
# Usage: write_many_files.sh DIR
source "$(dirname "$0")/e2e_lib.sh"
drive=${1:?usage: $0 DIR}
rm -rf "$drive"
mkdir -p "$drive/windows" || fail "cannot make $drive"
write_many_files "$drive"
