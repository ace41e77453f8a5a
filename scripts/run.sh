#!/usr/bin/env bash
# Builds Kestrola and starts it directly below its shaders and models, as it needs.
#   scripts/run.sh [CMake options...]     BUILD_DIR chooses the build tree (build/)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build")

"$top/scripts/install-deps.sh"
preset_configure default "$build" -DKESTROLA_TESTS=OFF "$@" >/dev/null
cmake --build "$build" --target Kestrola -j "$(job_count)"

# The program reads ../color_mesh.vert and ../models/*.obj: it runs in a directory directly
# below them, its build tree if that is one, else build/. The binary stays where it is.
run_dir=$build
[ "$(dirname "$build")" = "$top" ] || { run_dir=$top/build; mkdir -p "$run_dir"; }
cd "$run_dir"
exec "$build/Kestrola"
