#!/usr/bin/env bash
# Builds the registry file fuzz target with clang and runs it from the seed
# corpus: run.sh [SECONDS] [SEED]. Any crash or mismatch fails the run; what
# it found is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
seed=${2:-1}
build=build-fuzz

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target registry_file_fuzz

# New inputs go to a fresh scratch corpus, so that a run with the same seed
# starts the same; the seeds in the repository stay as they are.
scratch="$build/corpus"
rm -rf "$scratch"
mkdir -p "$scratch" "$build/artifacts"
log="$build/fuzz.log"
if ! ASAN_OPTIONS=detect_leaks=1 "$build/registry_file_fuzz" \
  -max_total_time="$seconds" -seed="$seed" -max_len=4096 -timeout=10 \
  -dict=tests/fuzz/registry.dict -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
  "$scratch" tests/fuzz/corpus tests/fixtures >"$log" 2>&1; then
  tail -n 80 "$log" >&2
  echo "registry file fuzzing failed; the input is in $build/artifacts/" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
