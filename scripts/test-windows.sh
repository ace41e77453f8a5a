#!/usr/bin/env bash
# Builds Kestrola for Windows (scripts/build-windows.sh) and proves it here: the program
# imports only Windows' own DLLs and runs in a console; the unit tests, the real program
# and the zip run under wine, in a wine prefix made afresh for this run.
#   scripts/test-windows.sh [CMake options...]   BUILD_DIR chooses the build tree (build-windows/)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-windows")
start=$(date +%s)

BUILD_DIR=$build "$top/scripts/build-windows.sh" "$@"

echo "== what Kestrola.exe imports"
headers=$(x86_64-w64-mingw32-objdump -p "$build/Kestrola.exe")
imports=$(echo "$headers" | awk '/DLL Name:/ { print $3 }')
echo "$imports" | tr '\n' ' '; echo
foreign=$(echo "$imports" | grep -viE '^(kernel32|user32|gdi32|opengl32|shell32|advapi32|msvcrt|ws2_32|ole32|winmm|imm32)\.dll$' || true)
[ -z "$foreign" ] || { echo "Kestrola.exe needs DLLs that Windows does not have: $foreign" >&2; exit 1; }
echo "$headers" | grep 'Subsystem.*(Windows CUI)' >/dev/null \
    || { echo "Kestrola.exe is not a console program" >&2; exit 1; }

echo "== tests under wine"
export KESTROLA_WINEPREFIX=$build/wine-prefix
# Made afresh by the tests' own fixture (wine_prefix, tests/CMakeLists.txt).
rm -rf "$KESTROLA_WINEPREFIX" "$KESTROLA_WINEPREFIX.lock"
status=0
suite_whole "$build" gl context_4.5 models readme program_windows words || exit 1
preset_test windows "$build" || status=$?
WINEPREFIX=$KESTROLA_WINEPREFIX /usr/bin/wineserver -k 2>/dev/null || true
echo "== Windows build and tests took $(( $(date +%s) - start )) s"
exit $status
