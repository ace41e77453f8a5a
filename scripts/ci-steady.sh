#!/usr/bin/env bash
# Whether CI fails only on a fault: the Windows stage run again and again on two
# processors with a busy process beside them, then the whole of CI, each in a fresh clone
# of this checkout's HEAD; prints how many runs failed and in which tests, and fails
# when any did. Not run by CI: it takes about two hours.
#   scripts/ci-steady.sh [WINDOWS_RUNS [CI_RUNS]]     10 and 2 by default
#   KESTROLA_STEADY_DIR    where the clones and logs go (build-steady/ in the checkout)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
windows_runs=${1:-10}
ci_runs=${2:-2}
work=${KESTROLA_STEADY_DIR:-$top/build-steady}
mkdir -p "$work"
work=$(cd "$work" && pwd)

cpus=$(two_cpus)
read -r first second <<<"$cpus"
cpus=$first,$second
taskset -c "$first" sh -c 'while :; do :; done' &
busy=$!
at_exit kill "$busy"

# run_once NAME STAGE...: a fresh clone, .ci/run with the stages (all without), held to
# the two processors; its log in $work/NAME.log. Prints the failed tests, or the stage.
run_once() {
    local name=$1 clone=$work/$1
    shift
    remove_root "$clone" >/dev/null 2>&1 || true
    rm -rf "$clone"
    git clone --quiet "$top" "$clone"
    if (cd "$clone" && timeout -k 60 7200 taskset -c "$cpus" .ci/run "$@") >"$work/$name.log" 2>&1; then
        return 0
    fi
    # CTest's list of failed tests, pytest's failed cases, and the last stage begun.
    { sed -n '/The following tests FAILED:/,/^Errors while running/p' "$work/$name.log" | grep -E '^\s+[0-9]+ - ' || true
      grep -E '^FAILED ' "$work/$name.log" || true
      grep -E '^== [a-z0-9-]+$' "$work/$name.log" | tail -1 | sed 's/^== /in the stage /'
    } | sed 's/^[[:space:]]*/    /'
    return 1
}

summary=()
all_failed=0
# tally KIND RUNS STAGE...: RUNS runs, each said as it ends, then the count.
tally() {
    local kind=$1 runs=$2 failed=0 i where
    shift 2
    for ((i = 1; i <= runs; i++)); do
        if where=$(run_once "$kind-$i" "$@"); then
            echo "$kind run $i of $runs: passed"
        else
            failed=$((failed + 1))
            echo "$kind run $i of $runs: FAILED (log: ${work#"$top"/}/$kind-$i.log)"
            echo "$where"
        fi
    done
    summary+=("$kind: $failed of $runs runs failed")
    all_failed=$((all_failed + failed))
}

echo "== on processors $cpus, a busy process beside the runs"
tally windows "$windows_runs" windows
tally ci "$ci_runs"
printf '%s\n' "${summary[@]}"
[ "$all_failed" = 0 ]
