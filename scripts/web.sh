#!/usr/bin/env bash
# Kestrola in the browser: builds the site with emscripten (the web preset; the page is
# index.html and the folder is the whole site, kestrola-web.zip beside it the same as a
# zip), then serves it on this machine only.
#   scripts/web.sh [--build] [CMake options...]
#       without --build: serve at http://127.0.0.1:8000/ after building; PORT chooses the
#       port, HOST the address (HOST=0.0.0.0 serves every network this machine is on, so
#       that a phone on the same network can open the page)
#   BUILD_DIR chooses the build tree (build-web/, whose site is build-web/site/);
#   KESTROLA_NPM=0 builds without npm's Closure Compiler; KESTROLA_CLOSURE_REQUIRED=1 (the
#   release) fails where it cannot be had
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
serve=1
if [ "${1:-}" = --build ]; then serve=0; shift; fi
build=$(build_dir "$top/build-web")

"$top/scripts/install-deps.sh" --web
said=$(closure_options "$build")
mapfile -t closure <<<"$said"
preset_build web "$build" "${closure[@]}" "$@"
echo "the site is ${build#"$top"/}/site/, and ${build#"$top"/}/kestrola-web.zip the same as a zip"

[ $serve = 1 ] || exit 0
serve_site "$build/site"
