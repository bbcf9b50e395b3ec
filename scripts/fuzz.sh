#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (or $ORVENDEL_FUZZ_BUILD_DIR)
# and fuzzes each from its seed corpus in tests/fuzz/corpus/ for SECONDS
# (default 20), as many at once as there are cores. No network is needed.
# Non-zero when any target finds a fault: its log and the input that did it
# are left in build-fuzz/fuzz-run/ (replay it with the target and that file).
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVENDEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-20}

ORVENDEL_BUILD_DIR="$build" "$root/scripts/build.sh" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVENDEL_BUILD_FUZZERS=ON -DORVENDEL_BUILD_APP=OFF -DORVENDEL_BUILD_TESTS=OFF \
  -DORVENDEL_BUILD_BENCHMARKS=OFF

run="$build/fuzz-run"
rm -rf "$run"
mkdir -p "$run"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
export UBSAN_OPTIONS=print_stacktrace=1

fuzz_one() {
  local name=$1
  mkdir -p "$run/$name/new" "$run/$name/found"
  # New inputs go to the run folder, never into the committed seeds.
  if "$build/tests/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$run/$name/found/" \
    "$run/$name/new" "$root/tests/fuzz/corpus/$name" >"$run/$name.log" 2>&1; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$run/$name.log" |
      grep -o '[0-9]*$') runs, nothing found"
  else
    echo "$name: FAULT FOUND"
    touch "$run/$name.failed"
    grep -v -E '^(INFO|#[0-9])' "$run/$name.log" | head -40
    return 1
  fi
}
export -f fuzz_one
export build run root seconds

targets=$(ls "$root/tests/fuzz/corpus")
failed=0
echo "$targets" | xargs -P "$(nproc)" -I{} bash -c 'fuzz_one {}' || failed=1
count=$(echo "$targets" | wc -l)
found=$(find "$run" -maxdepth 1 -name '*.failed' | wc -l)
echo "fuzz: $((count - found)) passed, $found failed"
exit $failed
