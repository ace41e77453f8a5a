#!/usr/bin/env bash
# Kestrola as a native Wayland program, proven here: in a Debian 13 root (GLFW 3.4, Mesa
# 25; scripts/lib.sh's wayland_root) with no X server and DISPLAY unset, the program runs
# as a client of sway's headless backend (tests/program_wayland_test.py), at scale 1, 1.5
# and 2. Needs root (debootstrap, chroot).
#   scripts/test-wayland.sh [CMake options...]   BUILD_DIR names the build directory in the root's copy
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || { echo "scripts/test-wayland.sh needs root (debootstrap, chroot)" >&2; exit 1; }
started=$(date +%s)
root=$(wayland_root)
trap 'unmount_root "$root"' EXIT
echo "== the Wayland root took $(( $(date +%s) - started )) s"
copy_sources "$root" /root/kestrola
build=/root/kestrola/${BUILD_DIR:-build-wayland}
tests_started=$(date +%s)
in_root "$root" "cmake -S /root/kestrola -B $build -DKESTROLA_DISPLAY_TESTS=OFF -DKESTROLA_WAYLAND_TESTS=ON $* >/dev/null &&
    cmake --build $build -j $(jobs) >/dev/null && cd $build && ctest --output-on-failure -j $(jobs) --timeout 900"
echo "== Wayland: build and tests $(( $(date +%s) - tests_started )) s; in all $(( $(date +%s) - started )) s"
