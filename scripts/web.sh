#!/usr/bin/env bash
# Kestrola in the browser: builds the site with emscripten (the page is index.html and the
# folder is the whole site), zips it as dist/kestrola-web.zip, then serves it on this
# machine only.
#   scripts/web.sh [--build] [CMake options...]
#       without --build: serve at http://127.0.0.1:8000/ (PORT overrides) after building
#       BUILD_DIR chooses the build directory (build-emscripten/, whose site is build-web/;
#       any other build directory has its site in site/ inside it)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
serve=1
if [ "${1:-}" = --build ]; then serve=0; shift; fi
build=$(build_dir "$top/build-emscripten")
site=$(web_site "$build")

"$top/scripts/install-deps.sh" --web
# emcc's optimiser needs acorn, which Debian keeps where its own node modules live.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The Closure Compiler that emscripten 3.1.6 works with, from npm, in the build tree.
closure=$build/closure/node_modules/.bin/google-closure-compiler
if [ ! -x "$closure" ] && command -v npm >/dev/null 2>&1; then
    npm install --silent --no-audit --no-fund --prefix "$build/closure" google-closure-compiler@20220104.0.0 >/dev/null 2>&1 ||
        rm -rf "$build/closure"
fi
use_closure=OFF
if [ -x "$closure" ]; then
    export EM_CLOSURE_COMPILER=$closure
    use_closure=ON
else
    echo "no Closure Compiler (it comes from npm, which is not here or could not fetch it):" \
         "the page's JavaScript is left unminified, about 13 KB larger gzipped" >&2
fi
emcmake cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROLA_SITE_DIR="$site" \
    -DKESTROLA_CLOSURE=$use_closure "$@" >/dev/null
cmake --build "$build" -j "$(jobs)"
cmake --build "$build" --target kestrola_empty -j "$(jobs)" >/dev/null
zip_folder "$site" "$top/dist/kestrola-web.zip" index.html Kestrola.js Kestrola.wasm color_mesh.vert color_mesh.frag models
echo "the site is ${site#"$top"/}/"

[ $serve = 1 ] || exit 0
port=${PORT:-8000}
echo "Kestrola is at http://127.0.0.1:$port/  (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
