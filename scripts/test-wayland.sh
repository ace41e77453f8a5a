#!/usr/bin/env bash
# Kestrola as a native Wayland program, proven here: in a Debian 13 root (GLFW 3.4, Mesa
# 25; scripts/lib.sh's wayland_root) with no X server and DISPLAY unset, the program runs
# as a client of sway's headless backend (tests/program_wayland_test.py, the wayland
# preset's tests), at scale 1, 1.5 and 2. The sources are copied in as they are on disk.
# Needs root (debootstrap, chroot).
#   scripts/test-wayland.sh [CMake options...]
#       BUILD_DIR, a folder of this machine, is the build tree (otherwise in the root's copy)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || { echo "scripts/test-wayland.sh needs root (debootstrap, chroot)" >&2; exit 1; }
started=$(date +%s)
root=$(wayland_root)
trap 'unmount_root "$root"' EXIT
echo "== the Wayland root took $(( $(date +%s) - started )) s"
src=$(root_sources)
copy_sources "$root" "$src"
build=$src/build-wayland
if [ -n "${BUILD_DIR:-}" ]; then
    build=$(build_dir "$BUILD_DIR")
    bind_tree "$root" "$build"
fi
tests_started=$(date +%s)
in_root "$root" "cd $src && cmake --preset wayland -B $build $* >/dev/null &&
    cmake --build $build -j $(job_count) >/dev/null && ctest --preset wayland --test-dir $build -j $(job_count)"
echo "== Wayland: build and tests $(( $(date +%s) - tests_started )) s; in all $(( $(date +%s) - started )) s"
