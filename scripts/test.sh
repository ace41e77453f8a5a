#!/usr/bin/env bash
# Builds Kestrola with its tests and runs every test through CTest. The tests that need a
# display start X servers of their own (Xvfb), so none is needed here. On macOS only the
# unit tests are built and run.
#   scripts/test.sh [CMake options...]     BUILD_DIR chooses the build directory (build/)
#   BUILD_DIR=build-asan scripts/test.sh -DKESTROLA_SANITIZE=ON
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build")

"$top/scripts/install-deps.sh" --test
cmake -S "$top" -B "$build" -DKESTROLA_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j "$(jobs)"
cd "$build"
ctest --output-on-failure -j "$(jobs)" --timeout 600
