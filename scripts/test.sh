#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; non-zero on any failure.
#
#   scripts/test.sh           every stage below, in this order
#   scripts/test.sh --quick   stage 1 only, for a quick check while working
#
# 1. build/       the program, its tests and benchmarks as they ship; the tests run
# 2. build-asan/  the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# 3. build-fuzz/  each fuzz target for 20 s from its seed corpus (scripts/fuzz.sh)
# 4. build-tsan/  the tests with ThreadSanitizer (tests/tsan-suppressions.txt
#                 names the libraries it cannot see into, and why)
# Each stage has its own build folder, so no sanitizer setting sticks to
# another. Benchmarks are built in build/ only and never run here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"
jobs=$(nproc)
# No display is needed: the window tests run on Qt's offscreen platform.
export QT_QPA_PLATFORM=offscreen
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer

stage() { echo; echo "=== $*"; }

# Configures and builds the tests into a folder of their own ($1), with the
# extra CMake settings that follow, then runs them.
sanitized_suite() {
  local build=$1
  shift
  ORVENDEL_BUILD_DIR="$build" "$root/scripts/build.sh" -DORVENDEL_BUILD_BENCHMARKS=OFF "$@"
  (cd "$build" && ctest --output-on-failure -j "$jobs")
}

stage "1. the test suite"
"$root/scripts/build.sh"
(cd "${ORVENDEL_BUILD_DIR:-$root/build}" && ctest --output-on-failure -j "$jobs")
$quick && exit 0

stage "2. the test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1 ASAN_SYMBOLIZER_PATH=$symbolizer \
  sanitized_suite "$root/build-asan" -DORVENDEL_SANITIZE=address

stage "3. fuzzing"
"$root/scripts/fuzz.sh" 20

stage "4. the test suite under ThreadSanitizer"
# die_after_fork=0: the closing tests start the program as a child process,
# which Qt forks and at once replaces by the program (exec).
TSAN_OPTIONS="suppressions=$root/tests/tsan-suppressions.txt die_after_fork=0 second_deadlock_stack=1 external_symbolizer_path=$symbolizer" \
  sanitized_suite "$root/build-tsan" -DORVENDEL_SANITIZE=thread
