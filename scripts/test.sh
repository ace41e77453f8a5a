#!/usr/bin/env bash
# Builds Kestrola with its tests and runs every test through CTest: the default preset's
# workflow (CMakePresets.json). The tests that need a display start X servers of their
# own (Xvfb), so none is needed here. On macOS, run the unit tests (ctest --preset unit).
#   scripts/test.sh [CMake options...]     BUILD_DIR chooses the build tree (build/)
#   PRESET=asan scripts/test.sh            another preset's workflow (its own tree)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
preset=${PRESET:-default}
default_tree=$top/build-$preset
[ "$preset" = default ] && default_tree=$top/build
build=$(build_dir "$default_tree")

clang=()
[ "$preset" = clang ] && clang=(--clang)
"$top/scripts/install-deps.sh" --test "${clang[@]}"
preset_build "$preset" "$build" "$@"
# The groups every Linux tree registers: the C++ ones, and those that run through Python.
suite_whole "$build" gl context_4.5 models shaders readme scripts words remedies suite plumbing program_startup program_pictures
preset_test "$preset" "$build"
