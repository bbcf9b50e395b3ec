#!/usr/bin/env bash
# Configures and builds the project into build/ (or $ORVENDEL_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVENDEL_BUILD_DIR:-$root/build}
# ccache keeps every object compiled before, for any clone of the project
# (paths below the source are hashed relative to it) and any of the four
# build folders the tests use, so that a build after a small change, or in
# a fresh clone, compiles only what changed. ORVENDEL_NO_CCACHE=1 builds
# without it.
launcher=()
if [ -z "${ORVENDEL_NO_CCACHE:-}" ] && command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
