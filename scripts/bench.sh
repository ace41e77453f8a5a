#!/usr/bin/env bash
# Builds and runs the benchmarks (the bench preset) under an X server of their own (Xvfb,
# Mesa's llvmpipe): frame cost, start-up and OBJ reader throughput, each as ratios
# measured side by side.
#   scripts/bench.sh [--web]    --web also measures the web page: its download and its start in Chromium
#   BUILD_DIR chooses the build tree (build-bench/)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-bench")
"$top/scripts/install-deps.sh" --test
preset_build bench "$build" >/dev/null
b=$build/bench
xvfb=(python3 "$top/tests/with_xvfb.py")
echo; "${xvfb[@]}" "$b/frame_bench"
echo; "${xvfb[@]}" "$b/startup_bench" "$build/Kestrola" "$b/bare_window" "$b/startup_phases"
echo; "$b/obj_bench"
if [ "${1:-}" = --web ]; then
    web=$top/build-web
    BUILD_DIR=$web "$top/scripts/web.sh" --build >/dev/null
    cmake --build "$web" --target kestrola_empty -j "$(job_count)" >/dev/null
    echo; /usr/bin/python3 "$top/bench/web_bench.py" "$web/site" "$web/empty-site"
fi
