#!/usr/bin/env bash
# Builds the web site (scripts/web.sh --build) and runs its tests, the web preset's:
# headless Chromium with WebGL 2 on SwiftShader, driven over its DevTools protocol, the
# site served on 127.0.0.1.
#   scripts/test-web.sh [CMake options...]     BUILD_DIR chooses the build tree (build-web/)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-web")

BUILD_DIR=$build "$top/scripts/web.sh" --build "$@"
preset_test web "$build"
