#!/usr/bin/env bash
# Builds Kestrola and starts it from build/, directly below its shaders and models.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DKESTROLA_TESTS=OFF >/dev/null
cmake --build "$build" --target Kestrola -j "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)"

# The program reads ../color_mesh.vert and ../models/*.obj, so it runs one level below them.
run_dir="$top/build"
[ "$build" = "$run_dir" ] || { mkdir -p "$run_dir"; cp "$build/Kestrola" "$run_dir/"; }
cd "$run_dir"
exec ./Kestrola
