#!/usr/bin/env bash
# The whole suite three times in a row as a busy 2-core CI machine would run it: held to
# two of this machine's processors, two tests at a time, and a busy loop on the first of
# them throughout; then the browser suite's (the web preset's tree, with its timing checks
# of held controls and the live region) the same way. Every run must pass; nothing is
# retried. Prints each run's wall time.
#   scripts/test-under-load.sh [CMake options...]   BUILD_DIR chooses the build directory (build-load/)
#       WEB_BUILD_DIR the web build's (build-web/); KESTROLA_LOAD_WEB=0 leaves the browsers out
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-load")

web=0
if [ "${KESTROLA_LOAD_WEB:-1}" != 0 ]; then
    web=1
    web_build=$(BUILD_DIR=${WEB_BUILD_DIR:-} build_dir "$top/build-web")
    BUILD_DIR=$web_build "$top/scripts/web.sh" --build >/dev/null
    [ "${KESTROLA_NPM:-1}" = 0 ] || npm_locked "$top/tests/axe" "$web_build/axe" || true
fi
cpus=$(two_cpus)
read -r first second <<<"$cpus"
cores=$first,$second

"$top/scripts/install-deps.sh" --test
cmake -S "$top" -B "$build" -DKESTROLA_TESTS=ON "$@" >/dev/null
taskset -c "$cores" cmake --build "$build" -j 2

taskset -c "$first" sh -c 'while :; do :; done' &
busy=$!
at_exit kill "$busy"

cd "$build"
export KESTROLA_WAIT_LOG=$build/waits.log
rm -f "$KESTROLA_WAIT_LOG"
times=()
for run in 1 2 3; do
    start=$(date +%s)
    if ! taskset -c "$cores" ctest --output-on-failure -j 2 --timeout 600; then
        echo "run $run of 3 failed under load" >&2
        exit 1
    fi
    if [ $web = 1 ] && ! taskset -c "$cores" ctest --test-dir "$web_build" --output-on-failure -j 2 --timeout 1200; then
        echo "run $run of 3 failed under load, in the browsers" >&2
        exit 1
    fi
    times+=("run $run: $(( $(date +%s) - start )) s")
done
printf 'under load, all three runs passed: %s\n' "${times[*]}"
echo "the slowest waits that were met (seconds, deadline, what):"
sort -rn "$KESTROLA_WAIT_LOG" | head -5
