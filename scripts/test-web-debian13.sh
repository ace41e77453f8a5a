#!/usr/bin/env bash
# The web build and its browser tests on Debian 13, with its own emscripten (3.1.69) and
# Chromium, in a root of its own (scripts/lib.sh's web_root), from the sources as they are
# on disk, in Chromium (Firefox, WebKit and the screen reader are tried on this machine's
# Debian 12). Built without the Closure Compiler, whose pinned release is for 3.1.6. Needs
# root (debootstrap, chroot).
#   scripts/test-web-debian13.sh [CMake options...]
#       BUILD_DIR, a folder of this machine, is the build tree (otherwise in the root's copy)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
need_root "debootstrap, chroot"
started=$(date +%s)
open_root web_root "the Debian 13 web root"
src=$(root_sources)
build=$(root_build_tree "$root" build-web)
# axe-core from this machine's npm: the root has none.
npm_locked "$top/tests/axe" "$root$build/axe"
# shellcheck disable=SC2016 # expanded in the root
in_root "$root" KESTROLA_NPM=0 -- 'cd "$1" && emcc -v 2>&1 | head -1 &&
    BUILD_DIR="$2" scripts/test-web.sh -DKESTROLA_WEB_ENGINES=chromium -DKESTROLA_WEB_SCREEN_READER=OFF "${@:3}"' "$src" "$build" "$@"
echo "== the web build and its tests on Debian 13: $(( $(date +%s) - started )) s in all"
