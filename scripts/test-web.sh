#!/usr/bin/env bash
# Builds the web site (scripts/web.sh --build) and runs its tests, the web preset's, each
# with axe-core in the page (pinned in tests/axe, installed by the build): headless Chromium with WebGL 2 on
# SwiftShader over its DevTools protocol, and Firefox ESR (WebDriver BiDi) and WebKitGTK's
# MiniBrowser (WebKitWebDriver), each on an Xvfb of its own with Mesa's llvmpipe; the site
# served on 127.0.0.1.
#   scripts/test-web.sh [CMake options...]     BUILD_DIR chooses the build tree (build-web/)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-web")

# The build installs the checkers the tests run inside the page (tests/axe's lock).
BUILD_DIR=$build "$top/scripts/web.sh" --build "$@"
preset_test web "$build"
