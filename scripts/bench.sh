#!/usr/bin/env bash
# Builds and runs the benchmarks under an X server of their own (Xvfb, Mesa's llvmpipe):
# frame cost, start-up and OBJ reader throughput, each as ratios measured side by side.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench}

"$top/scripts/install-deps.sh" --test
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROLA_TESTS=OFF -DKESTROLA_BENCH=ON >/dev/null
cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)"
b="$build/bench"
xvfb="python3 $top/tests/with_xvfb.py"

echo; $xvfb "$b/frame_bench"
echo; $xvfb "$b/startup_bench" "$build/Kestrola" "$b/bare_window" "$b/startup_phases"
echo; "$b/obj_bench"
