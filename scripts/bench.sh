#!/usr/bin/env bash
# Builds and runs the benchmarks under an X server of their own (Xvfb, Mesa's llvmpipe):
# frame cost, start-up and OBJ reader throughput, each as ratios measured side by side.
#   scripts/bench.sh [--web]    --web also measures the web page: its download and its start in Chromium
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-bench")

"$top/scripts/install-deps.sh" --test
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROLA_TESTS=OFF -DKESTROLA_BENCH=ON >/dev/null
cmake --build "$build" -j "$(jobs)"
b=$build/bench
xvfb=(python3 "$top/tests/with_xvfb.py")

echo; "${xvfb[@]}" "$b/frame_bench"
echo; "${xvfb[@]}" "$b/startup_bench" "$build/Kestrola" "$b/bare_window" "$b/startup_phases"
echo; "$b/obj_bench"
if [ "${1:-}" = --web ]; then
    "$top/scripts/web.sh" --build >/dev/null
    echo; /usr/bin/python3 "$top/bench/web_bench.py" "$top/build-web" "$top/build-emscripten/empty-site"
fi
