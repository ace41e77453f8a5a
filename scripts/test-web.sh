#!/usr/bin/env bash
# Builds the web site (scripts/web.sh --build) and runs the browser tests: headless
# Chromium with WebGL 2 on SwiftShader, driven over its DevTools protocol, the site served
# on 127.0.0.1.
#   scripts/test-web.sh [CMake options...]     BUILD_DIR chooses the build directory
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-emscripten")
site=$(web_site "$build")

BUILD_DIR=$build "$top/scripts/web.sh" --build "$@"
# Debian's python3-websocket belongs to Debian's own python3.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$top/tests/web_test.py" --binary "$site"
