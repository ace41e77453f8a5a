#!/usr/bin/env bash
# Kestrola as a native Wayland program, proven here: in a Debian 13 root (GLFW 3.4, Mesa
# 25; scripts/lib.sh's wayland_root) with no X server and DISPLAY unset, the program runs
# as a client of sway's headless backend (tests/program_wayland_test.py, the wayland
# preset's tests), at scale 1, 1.5 and 2. The sources are copied in as they are on disk.
# Needs root (debootstrap, chroot).
#   scripts/test-wayland.sh [CMake options...]
#       BUILD_DIR, a folder of this machine, is the build tree (otherwise in the root's copy)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
need_root "debootstrap, chroot"
started=$(date +%s)
open_root wayland_root "the Wayland root"
src=$(root_sources)
build=$(root_build_tree "$root" build-wayland)
tests_started=$(date +%s)
# shellcheck disable=SC2016 # expanded in the root
in_root "$root" -- 'cd "$1" && cmake --preset wayland -B "$2" "${@:4}" >/dev/null &&
    cmake --build "$2" -j "$3" >/dev/null && . scripts/lib.sh && preset_ctest wayland "$2" -j "$3"' \
    "$src" "$build" "$(job_count)" "$@"
echo "== Wayland: build and tests $(( $(date +%s) - tests_started )) s; in all $(( $(date +%s) - started )) s"
