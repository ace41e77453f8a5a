#!/usr/bin/env bash
# Tries the README's two commands from nothing: a minimal Debian root (debootstrap
# --variant=minbase) of release 12 or 13 from the archive this machine uses, with the
# committed sources copied in. In the root, as a new user would: scripts/run.sh against
# an X server of the host, until its window shows the scene and Escape ends it with 0
# (tests/fresh_run_test.py); then scripts/test.sh. Needs root. The root is removed afterwards.
#   scripts/test-fresh.sh 12|13
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
case "${1:-}" in
    12) suite=bookworm ;;
    13) suite=trixie ;;
    *) echo "usage: scripts/test-fresh.sh 12|13" >&2; exit 2 ;;
esac
"$top/scripts/install-deps.sh" --test --fresh

root=$(mktemp -d "/var/tmp/kestrola-$suite.XXXXXX")
at_exit remove_root "$root"
make_root "$suite" "$root"
copy_sources "$root" /root/kestrola

echo "== $suite: scripts/run.sh"
mkdir -p "$top/build"
start=$(date +%s)
"$(test_python)" "$top/tests/fresh_run_test.py" --root "$root" --picture "$top/build/fresh-$suite.png"
echo "== $suite: the run command showed the scene $(( $(date +%s) - start )) s after the root was made"

echo "== $suite: scripts/test.sh"
start=$(date +%s)
in_root "$root" -- 'cd /root/kestrola && scripts/test.sh'
echo "== $suite: scripts/test.sh passed in $(( $(date +%s) - start )) s"
echo "== $suite: both README commands work from nothing; picture in build/fresh-$suite.png"
