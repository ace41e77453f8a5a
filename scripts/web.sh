#!/usr/bin/env bash
# Kestrola in the browser: builds the site with emscripten (the page is index.html and the
# folder is the whole site), zips it as dist/kestrola-web.zip, then serves it on this
# machine only.
#   scripts/web.sh [--build] [CMake options...]
#       without --build: serve at http://127.0.0.1:8000/ after building; PORT chooses the
#       port, HOST the address (HOST=0.0.0.0 serves every network this machine is on, so
#       that a phone on the same network can open the page)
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
# The Closure Compiler that emscripten 3.1.6 works with, from npm, in the build tree. npm
# is given 20 s, so that a registry that is out of reach costs no more; KESTROLA_NPM=0
# skips it. What npm gives must run: off x86-64 the package falls back to Java.
closure=$build/closure/node_modules/.bin/google-closure-compiler
emscripten_version=$(emcc -dumpversion 2>/dev/null || true)
no_closure=""
if [ "${KESTROLA_NPM:-1}" = 0 ]; then
    no_closure="KESTROLA_NPM=0 skips npm"
elif [ "$emscripten_version" != 3.1.6 ]; then
    no_closure="no Closure Compiler release is pinned for emscripten ${emscripten_version:-of this version}"
elif [ ! -x "$closure" ]; then
    if ! command -v npm >/dev/null 2>&1; then
        no_closure="npm is not here"
    elif ! timeout 20 npm install --silent --no-audit --no-fund --fetch-retries=0 --fetch-timeout=15000 \
             --prefix "$build/closure" google-closure-compiler@20220104.0.0 >/dev/null 2>&1; then
        no_closure="npm could not fetch it within 20 s"
        rm -rf "$build/closure"
    fi
fi
if [ -z "$no_closure" ] && ! timeout 20 "$closure" --version >/dev/null 2>&1; then
    no_closure="the compiler npm gave does not run here"
fi
use_closure=OFF
if [ -z "$no_closure" ]; then
    export EM_CLOSURE_COMPILER=$closure
    use_closure=ON
else
    echo "no Closure Compiler ($no_closure): the page's JavaScript is left unminified, about 13 KB larger gzipped" >&2
fi
emcmake cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROLA_SITE_DIR="$site" \
    -DKESTROLA_CLOSURE=$use_closure "$@" >/dev/null
cmake --build "$build" -j "$(jobs)"
cmake --build "$build" --target kestrola_empty -j "$(jobs)" >/dev/null
zip_folder "$site" "$top/dist/kestrola-web.zip" index.html Kestrola.js Kestrola.wasm color_mesh.vert color_mesh.frag models
echo "the site is ${site#"$top"/}/"

[ $serve = 1 ] || exit 0
port=${PORT:-8000} host=${HOST:-127.0.0.1}
if [ "$host" = 127.0.0.1 ] || [ "$host" = localhost ] || [ "$host" = ::1 ]; then
    echo "Kestrola is at http://$host:$port/  (Ctrl-C stops the server)"
else
    echo "Kestrola is served on $host, port $port: anyone who can reach this machine there can read" \
         "every file in ${site#"$top"/}/ (Ctrl-C stops the server)"
fi
exec python3 -m http.server --bind "$host" --directory "$site" "$port"
