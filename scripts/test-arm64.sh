#!/usr/bin/env bash
# Kestrola for the Raspberry Pi's Linux, arm64 and armhf, built and tested on this
# machine: cross-built in the ARM build root (scripts/lib.sh) against Debian's own
# libraries for each (the arm64 and armhf presets), then run there through qemu-user.
# CTest runs the unit and GL tests through the emulator and the real program under the
# harness; then the architecture's .deb is made (package-arm64, package-armhf), installed
# with apt-get in the root and used as a user would (with qemu registered in the kernel's
# binfmt_misc for the while). Needs root. The sources are copied in as they are on disk.
#   scripts/test-arm64.sh [CMake options...]
#       ARCHES chooses the architectures ("arm64 armhf"); BUILD_DIR, a folder of this
#       machine, holds their build trees (BUILD_DIR/arm64, BUILD_DIR/package-arm64, ...),
#       which are otherwise in the root's copy of the sources
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
need_root "chroot, binfmt_misc"

step() { # step NAME [VAR=value...] -- SCRIPT [ARG...]: in_root's, timed
    local name=$1 started
    shift
    started=$(date +%s)
    in_root "$root" "$@"
    times+=("$name $(( $(date +%s) - started )) s")
}

started=$(date +%s)
open_root arm_root "the ARM build root"
binfmt="" mounted_binfmt=0
unregister() {
    if [ -n "$binfmt" ] && [ -e "$binfmt" ]; then echo -1 >"$binfmt"; fi
    if [ "$mounted_binfmt" = 1 ]; then umount /proc/sys/fs/binfmt_misc; fi
}
at_exit unregister
times=("the ARM build root $(( $(date +%s) - started )) s")
src=$(root_sources)
copy_sources "$root" "$src"

read -r -a arches <<<"${ARCHES:-arm64 armhf}"
for arch in "${arches[@]}"; do
    [ -n "$(arm_triplet "$arch")" ] || { echo "unknown architecture '$arch'" >&2; exit 2; }
    if [ -n "${BUILD_DIR:-}" ]; then
        build=$(build_dir "$BUILD_DIR")/$arch package=$(build_dir "$BUILD_DIR")/package-$arch
        bind_tree "$root" "$build"
        bind_tree "$root" "$package"
    else
        build=$src/build-$arch package=$src/build-package-$arch
    fi
    echo "== $arch: build"
    # shellcheck disable=SC2016 # expanded in the root
    step "$arch build" -- 'cd "$1" && cmake --preset "$2" -B "$3" "${@:5}" >/dev/null && cmake --build "$3" -j "$4" >/dev/null' \
        "$src" "$arch" "$build" "$(job_count)" "$@"
    # Under qemu-arm, llvmpipe's code for 32-bit ARM draws the pieces out of depth order,
    # while softpipe, which interprets, draws this same program right: armhf's tests draw
    # with softpipe. (On a Pi the driver is v3d, neither of them.)
    drawing=()
    [ "$arch" = armhf ] && drawing=(GALLIUM_DRIVER=softpipe)
    echo "== $arch: tests through qemu-user ${drawing[*]}"
    # shellcheck disable=SC2016 # expanded in the root
    step "$arch tests" "${drawing[@]}" -- 'cd "$1" && . scripts/lib.sh && preset_test "$2" "$3"' \
        "$src" "$arch" "$build"

    echo "== $arch: the .deb"
    package_started=$(date +%s)
    deb=$(arm_deb "$root" "$src" "$arch" "$package" "$@")
    times+=("$arch package $(( $(date +%s) - package_started )) s")
    echo "made $deb ($(stat -c %s "$root$deb") bytes)"

    # The launcher starts the program itself, so the kernel must know to hand an ARM
    # program to qemu: registered for this test only, with the interpreter opened now (F),
    # so that it works inside the root.
    if ! mountpoint -q /proc/sys/fs/binfmt_misc; then
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
        mounted_binfmt=1
    fi
    qemu=$(arm_qemu "$arch")
    entry=$(sed -n 's/^:qemu-'"$qemu"':\([^:]*\):\([^:]*\):\([^:]*\):\([^:]*\):.*/\1:\2:\3:\4/p' \
        "$root/usr/lib/binfmt.d/qemu-$qemu.conf" | head -1)
    [ -n "$entry" ] || { echo "no binfmt entry for qemu-$qemu" >&2; exit 1; }
    binfmt=/proc/sys/fs/binfmt_misc/kestrola-$qemu
    [ -e "$binfmt" ] && echo -1 >"$binfmt"
    echo ":kestrola-$qemu:$entry:$root/usr/bin/qemu-$qemu-static:F" >/proc/sys/fs/binfmt_misc/register
    echo "== $arch: the .deb installed, used and removed"
    # shellcheck disable=SC2016 # expanded in the root
    step "$arch package test" "${drawing[@]}" -- 'python3 "$1/tests/package_test.py" --binary "$2"' "$src" "$deb"
    echo -1 >"$binfmt"
    binfmt=""

    # The program as the package installs it: stripped.
    # shellcheck disable=SC2016 # expanded in the root
    in_root "$root" -- 'cd /tmp && rm -rf "deb-$1" && dpkg-deb -x "$2" "deb-$1" &&
        echo "== $1: Kestrola is $(stat -c %s "deb-$1/usr/lib/kestrola/Kestrola") bytes and needs:" &&
        { readelf -d "deb-$1/usr/lib/kestrola/Kestrola" | grep -E "NEEDED|RUNPATH|RPATH" || true; }; rm -rf "deb-$1"' \
        "$arch" "$deb"
done
echo "== took: ${times[*]}; in all $(( $(date +%s) - started )) s"
