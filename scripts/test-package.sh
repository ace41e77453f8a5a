#!/usr/bin/env bash
# Makes the release artifacts (scripts/package.sh), then installs the .deb on this machine
# with apt-get, uses it as a user would and removes it again (tests/package_test.py).
# Needs root; the machine keeps the packages it had.
#   scripts/test-package.sh [CMake options...]   BUILD_DIR chooses the .deb's build directory
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || { echo "scripts/test-package.sh installs a package: run it as root" >&2; exit 1; }
"$top/scripts/package.sh" "$@"
deb=$(ls "$top"/dist/kestrola_*_amd64.deb)
python3 "$top/tests/package_test.py" --binary "$deb"
