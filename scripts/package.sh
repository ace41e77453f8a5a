#!/usr/bin/env bash
# Makes every release file, the same bytes from the same sources on any day and at any
# path, and puts them in dist/ with their SHA-256 sums (dist/SHA256SUMS); the only script
# that writes dist/. Each is made in a build tree of its own, then copied:
#   kestrola_<version>_amd64.deb   the package preset (CPack, dependencies from dpkg-shlibdeps)
#   kestrola_<version>_arm64.deb, kestrola_<version>_armhf.deb
#                                  as root: package-arm64 and package-armhf, cross-built in
#                                  the ARM build root (scripts/lib.sh)
#   kestrola-windows-x86_64.zip    the windows preset (scripts/build-windows.sh)
#   kestrola-web.zip               the web preset (scripts/web.sh --build)
#   scripts/package.sh [CMake options for the .debs...]
#       BUILD_DIR, a folder, holds the trees (BUILD_DIR/package, BUILD_DIR/windows, ...);
#       otherwise they are build-package/, build-windows/, build-web/ and the root's own
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# Whatever the caller's: the modes that CPack's ar headers carry come from the umask, the
# order of names from the locale, and any date a tool prints from the zone.
umask 022
export LC_ALL=C TZ=UTC
tree() { # tree PRESET DEFAULT: the preset's build tree
    if [ -n "${BUILD_DIR:-}" ]; then echo "$(build_dir "$BUILD_DIR")/$1"; else echo "$2"; fi
}
quietly() { # quietly LOG COMMAND...: COMMAND's output in LOG, shown (on standard error) if it fails
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { local status=$?; cat "$log" >&2; echo "failed ($status): $*" >&2; return $status; }
}

"$top/scripts/install-deps.sh" --package
build=$(tree package "$top/build-package")
mkdir -p "$build"
quietly "$build/build.log" preset_build package "$build" "$@"
rm -f "$build"/kestrola_*.deb
(cd "$build" && quietly cpack.log cpack)
files=("$build"/kestrola_*_amd64.deb)

# The Raspberry Pi's, cross-built in the ARM build root (made once), which needs root.
if [ "$(id -u)" = 0 ]; then
    open_root arm_root "the ARM build root" >&2
    src=$(root_sources)
    copy_sources "$root" "$src"
    for arch in arm64 armhf; do
        arm_tree=$src/build-package-$arch
        if [ -n "${BUILD_DIR:-}" ]; then arm_tree=$(tree "package-$arch" ""); bind_tree "$root" "$arm_tree"; fi
        files+=("$root$(arm_deb "$root" "$src" "$arch" "$arm_tree" "$@")")
    done
else
    echo "the arm64 and armhf packages are made in a Debian root of their own, which needs root: skipped" >&2
fi

windows=$(tree windows "$top/build-windows")
mkdir -p "$windows"
BUILD_DIR=$windows quietly "$windows/release.log" "$top/scripts/build-windows.sh"
files+=("$windows/kestrola-windows-x86_64.zip")
web=$(tree web "$top/build-web")
# The release's web zip is the small one, built with the pinned Closure Compiler, or none.
mkdir -p "$web"
BUILD_DIR=$web KESTROLA_CLOSURE_REQUIRED=1 quietly "$web/release.log" "$top/scripts/web.sh" --build
files+=("$web/kestrola-web.zip")

dist=$top/dist
rm -rf "$dist"
mkdir -p "$dist"
cp "${files[@]}" "$dist/"
# The names in C's order (LC_ALL above), gathered before the list's own file exists.
(cd "$dist" && sha256sum -- * >SHA256SUMS)
for file in "$dist"/*; do
    printf '%s  %s bytes\n' "${file#"$top"/}" "$(stat -c %s "$file")"
done
