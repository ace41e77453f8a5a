#!/usr/bin/env bash
# Builds Kestrola with its tests and runs every test through CTest. The tests that need a
# display start X servers of their own (Xvfb), so none is needed here.
#   scripts/test.sh                          the normal build, in build/
#   BUILD_DIR=build-asan scripts/test.sh -DKESTROLA_SANITIZE=ON
#                                            any CMake options, in a build directory of their own
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

"$top/scripts/install-deps.sh" --test
cmake -S "$top" -B "$build" -DKESTROLA_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
