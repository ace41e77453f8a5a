#!/usr/bin/env bash
# Kestrola in the browser: builds the site with emscripten into build-web/ (the page is
# build-web/index.html and the folder is the whole site), zips it as dist/kestrola-web.zip,
# then serves it on this machine only.
#   scripts/web.sh            build, then serve at http://127.0.0.1:8000/ (PORT overrides)
#   scripts/web.sh --build    only build
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
site=$top/build-web
build=$top/build-emscripten

"$top/scripts/install-deps.sh" --web
# emcc's optimiser needs acorn, which Debian keeps where its own node modules live.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROLA_SITE_DIR="$site" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
cmake --build "$build" --target kestrola_empty -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

mkdir -p "$top/dist"
rm -f "$top/dist/kestrola-web.zip"
(cd "$site" && zip -q -r -X "$top/dist/kestrola-web.zip" index.html Kestrola.js Kestrola.wasm color_mesh.vert \
    color_mesh.frag models)
echo "wrote build-web/ and dist/kestrola-web.zip ($(stat -c %s "$top/dist/kestrola-web.zip") bytes)"

[ "${1:-}" = "--build" ] && exit 0
port=${PORT:-8000}
echo "Kestrola is at http://127.0.0.1:$port/  (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
