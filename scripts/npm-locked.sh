#!/usr/bin/env bash
# Exactly the packages that a lock file pins (npm ci), installed in a folder of the build's
# own and kept while the lock is the same: the one installer of every lock, for the
# scripts and the CMake presets alike. The install is whole or absent: npm installs beside
# DEST, and the folder is moved to DEST only once npm ci has succeeded, with a mark that
# names the lock it holds; a folder without that mark is never taken as installed. Where
# npm is missing, or cannot install them within its bound, it says so and fails; stopped
# (TERM, INT, HUP), it ends its npm and leaves nothing half-installed.
#   scripts/npm-locked.sh LOCK_DIR DEST     LOCK_DIR's package.json and package-lock.json,
#                                           installed in DEST/node_modules
#   KESTROLA_NPM_SECONDS                    the bound (40 s): each request given up after
#                                           12 s of silence, npm killed at the bound
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
[ $# = 2 ] || { echo "usage: scripts/npm-locked.sh LOCK_DIR DEST" >&2; exit 2; }
lock=$1 dest=${2%/}
bound=${KESTROLA_NPM_SECONDS:-40}
mark=.kestrola-installed
wanted=$(sha256sum <"$lock/package-lock.json" | cut -d' ' -f1)
if [ -d "$dest/node_modules" ] && [ "$(cat "$dest/$mark" 2>/dev/null)" = "$wanted" ]; then
    exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "npm is not here, so $lock is not installed" >&2; exit 1; }
# What a run that was killed outright (kill -9, out of memory) left beside DEST.
rm -rf "$dest".partial.*
mkdir -p "$(dirname "$dest")"
staging=$(mktemp -d "$dest.partial.XXXXXX")
npm_pid=""
# timeout leads a process group of its own (npm and what npm starts): all of it is ended.
end_npm() {
    [ -z "$npm_pid" ] || kill -KILL -- "-$npm_pid" "$npm_pid" 2>/dev/null
    rm -rf "$staging"
}
at_exit end_npm
cp "$lock/package.json" "$lock/package-lock.json" "$staging/"
# npm ignores the SIGTERM that timeout sends first: -k follows it with SIGKILL. In the
# background, so that a signal to this script is acted on at once, not when npm is done.
(cd "$staging" && exec timeout -k 5 "$bound" npm ci --silent --no-audit --no-fund --fetch-timeout=12000 \
    --fetch-retries=0) >/dev/null 2>&1 &
npm_pid=$!
if ! wait "$npm_pid" || [ ! -d "$staging/node_modules" ]; then
    npm_pid=""
    echo "npm could not install $lock within $bound s (a registry that does not answer?)" >&2
    exit 1
fi
npm_pid=""
echo "$wanted" >"$staging/$mark"
rm -rf "$dest"
mv "$staging" "$dest"
