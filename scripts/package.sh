#!/usr/bin/env bash
# Makes every release artifact in dist/ and prints each with its size:
#   kestrola_<version>_amd64.deb   always (CPack, dependencies from dpkg-shlibdeps)
#   kestrola_<version>_arm64.deb, kestrola_<version>_armhf.deb
#                                  as root (cross-built in the ARM build root, scripts/lib.sh)
#   kestrola-windows-x86_64.zip    when the Windows build exists (build-windows/)
#   kestrola-web.zip               when the web build exists (build-web/)
#   scripts/package.sh [CMake options...]   BUILD_DIR chooses the .deb's build directory (build-package/)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-package")

"$top/scripts/install-deps.sh" --package
mkdir -p "$top/dist"
rm -f "$top"/dist/kestrola_*.deb
cmake -S "$top" -B "$build" -DKESTROLA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
cmake --build "$build" -j "$(jobs)" >/dev/null
(cd "$build" && cpack >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
artifacts=("$top"/dist/kestrola_*_amd64.deb)

# The Raspberry Pi's, cross-built in the ARM build root (made once), which needs root.
if [ "$(id -u)" = 0 ]; then
    root=$(arm_root)
    trap 'unmount_root "$root"' EXIT
    copy_sources "$root" /root/kestrola
    for arch in arm64 armhf; do
        artifacts+=("$top/dist/$(arm_deb "$root" /root/kestrola "$arch" "$@")")
    done
else
    echo "the arm64 and armhf packages are made in a Debian root of their own, which needs root: skipped" >&2
fi

if [ -d "$top/build-windows" ]; then
    BUILD_DIR=$top/build-windows "$top/scripts/build-windows.sh" >/dev/null
    artifacts+=("$top/dist/kestrola-windows-x86_64.zip")
fi
if [ -d "$top/build-web" ]; then
    BUILD_DIR=$top/build-emscripten "$top/scripts/web.sh" --build >/dev/null
    artifacts+=("$top/dist/kestrola-web.zip")
fi

for artifact in "${artifacts[@]}"; do
    printf '%s  %s bytes\n' "${artifact#"$top"/}" "$(stat -c %s "$artifact")"
done
