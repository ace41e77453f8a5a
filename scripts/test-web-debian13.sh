#!/usr/bin/env bash
# The web build and its browser tests on Debian 13, with its own emscripten (3.1.69) and
# Chromium, in a root of its own (scripts/lib.sh's web_root), from the sources as they are
# on disk. Built without the Closure Compiler, whose pinned release is for 3.1.6. Needs
# root (debootstrap, chroot).
#   scripts/test-web-debian13.sh [CMake options...]
#       BUILD_DIR, a folder of this machine, is the build tree (otherwise in the root's copy)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || { echo "scripts/test-web-debian13.sh needs root (debootstrap, chroot)" >&2; exit 1; }
started=$(date +%s)
root=$(web_root)
trap 'unmount_root "$root"' EXIT
echo "== the Debian 13 web root took $(( $(date +%s) - started )) s"
src=$(root_sources)
copy_sources "$root" "$src"
build=$src/build-web
if [ -n "${BUILD_DIR:-}" ]; then
    build=$(build_dir "$BUILD_DIR")
    bind_tree "$root" "$build"
fi
in_root "$root" "cd $src && emcc -v 2>&1 | head -1 && BUILD_DIR=$build scripts/test-web.sh $*" KESTROLA_NPM=0
echo "== the web build and its tests on Debian 13: $(( $(date +%s) - started )) s in all"
