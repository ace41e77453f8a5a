#!/usr/bin/env bash
# The scripts off the happy path, run whole: the README's test command from a copy of the
# sources whose path has a space, with stray values left in every name the scripts set
# for themselves, under another locale and time zone; then, as root, a root script
# (scripts/test-wayland.sh) with a BUILD_DIR whose path has a space, bound into its root
# at that path: it passes, its tree keeps its files, and nothing stays mounted. Each part
# proves that what it built and tested is the tree under the path with a space.
#   scripts/test-off-path.sh        needs root for the second part: without, it fails after the first
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d "/var/tmp/kestrola off path.XXXXXX")
at_exit remove_root "$work"
checkout="$work/a checkout"
copy_tree "$checkout"

# Names that install-deps.sh, lib.sh and the stage scripts set for themselves.
stray=(optional="cowsay -oDPkg::Pre-Invoke::=false" missing=stray-package pkgs=stray-package sudo=false
       apt_options=-oAPT::Stray=1 mounted_binfmt=1 binfmt=/proc/sys/fs/binfmt_misc/status closure="-DSTRAY=1 *"
       build=/nonexistent root=/ src=/nonexistent said=stray wanted=stray cpus=0)

# tree_of DIR SOURCES: fails unless DIR is a build tree made there from SOURCES, by its cache.
tree_of() {
    local cache=$1/CMakeCache.txt
    if ! { [ -f "$cache" ] && grep -qxF "CMAKE_CACHEFILE_DIR:INTERNAL=$1" "$cache" &&
           grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$2" "$cache"; }; then
        echo "'$1' is not the build tree of '$2': what was tested lies elsewhere" >&2
        return 1
    fi
}

echo "== scripts/test.sh from '${checkout}', with stray names, LC_ALL=C.UTF-8 and TZ=Pacific/Chatham"
started=$(date +%s)
(cd "$checkout" && env "${stray[@]}" LC_ALL=C.UTF-8 TZ=Pacific/Chatham scripts/test.sh) | tee "$work/test.log"
# CTest names the tree it ran: the copy's, under the path with a space.
grep -qxF "Test project $checkout/build" "$work/test.log" ||
    { echo "the tests that ran were not the copy's: $(grep -m1 '^Test project' "$work/test.log" || echo 'no Test project line')" >&2; exit 1; }
tree_of "$checkout/build" "$checkout"
echo "== the README's test command off the path: $(( $(date +%s) - started )) s"

need_root "its second part, a root script with a BUILD_DIR whose path has a space"
tree="$work/wayland build"
echo "== scripts/test-wayland.sh with BUILD_DIR='$tree'"
started=$(date +%s)
BUILD_DIR=$tree "$top/scripts/test-wayland.sh"
[ -f "$tree/CMakeCache.txt" ] || { echo "the build tree '$tree' lost its files" >&2; exit 1; }
tree_of "$tree" "$(root_sources)"
left=$( { mounts_below "$(roots_dir)/wayland-root"; mounts_below "$work"; } | tr '\0' ' ')
[ -z "$left" ] || { echo "left mounted: $left" >&2; exit 1; }
echo "== a root script off the path: $(( $(date +%s) - started )) s"
