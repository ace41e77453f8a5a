#!/usr/bin/env bash
# Builds the web site (scripts/web.sh --build) and runs the browser tests: headless
# Chromium with WebGL 2 on SwiftShader, driven over its DevTools protocol, the site served
# on 127.0.0.1.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/web.sh" --build
# Debian's python3-websocket belongs to Debian's own python3.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$top/tests/web_test.py" --binary "$top/build-web" --empty "$top/build-emscripten/empty-site"
