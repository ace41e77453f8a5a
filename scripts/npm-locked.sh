#!/usr/bin/env bash
# Exactly the packages that a lock file pins (npm ci), installed in a folder of the build's
# own and kept while the lock is the same: the one installer of every lock, for the
# scripts and the CMake presets alike. Where npm is missing, or cannot install them within
# its bound, it says so and fails, leaving no half-installed folder behind.
#   scripts/npm-locked.sh LOCK_DIR DEST     LOCK_DIR's package.json and package-lock.json,
#                                           installed in DEST/node_modules
#   KESTROLA_NPM_SECONDS                    the bound (40 s): each request given up after
#                                           12 s of silence, npm killed at the bound
set -euo pipefail
[ $# = 2 ] || { echo "usage: scripts/npm-locked.sh LOCK_DIR DEST" >&2; exit 2; }
lock=$1 dest=$2
bound=${KESTROLA_NPM_SECONDS:-40}
if [ -d "$dest/node_modules" ] && cmp -s "$lock/package-lock.json" "$dest/package-lock.json"; then
    exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "npm is not here, so $lock is not installed" >&2; exit 1; }
rm -rf "$dest"
mkdir -p "$dest"
cp "$lock/package.json" "$lock/package-lock.json" "$dest/"
# npm ignores the SIGTERM that timeout sends first: -k follows it with SIGKILL.
if ! (cd "$dest" && timeout -k 5 "$bound" npm ci --silent --no-audit --no-fund --fetch-timeout=12000 \
        --fetch-retries=0) >/dev/null 2>&1; then
    echo "npm could not install $lock within $bound s (a registry that does not answer?)" >&2
    rm -rf "$dest/node_modules"
    exit 1
fi
