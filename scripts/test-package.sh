#!/usr/bin/env bash
# Makes the release files (scripts/package.sh), then installs this machine's .deb with
# apt-get, uses it as a user would and removes it again (tests/package_test.py). Needs
# root; the machine keeps the packages it had.
#   scripts/test-package.sh [CMake options...]   BUILD_DIR as for scripts/package.sh
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || { echo "scripts/test-package.sh installs a package: run it as root" >&2; exit 1; }
"$top/scripts/package.sh" "$@"
deb=$(ls "$top"/dist/kestrola_*_"$(dpkg --print-architecture)".deb)
"$(test_python)" "$top/tests/package_test.py" --binary "$deb"
