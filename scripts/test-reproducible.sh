#!/usr/bin/env bash
# The release files are the same bytes every time, tried as reprotest does: the sources
# as they are on disk copied to two places with different paths and names, and the whole
# release (scripts/package.sh) made in each, the second time with the clock three days
# ahead (libfaketime, also inside the ARM root), another umask (002), locale (en_US.UTF-8,
# made for the test), time zone (Pacific/Auckland) and HOME, and one processor. Every
# file must match; diffoscope names
# what differs where one does not. The Windows libraries and the Debian roots
# (build-deps/) are shared, as they are made once. Needs root, as package.sh does for
# the ARM packages.
#   scripts/test-reproducible.sh
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
"$top/scripts/install-deps.sh" --package
work=$(mktemp -d /var/tmp/kestrola-reproducible.XXXXXX)
at_exit remove_root "$work"
one=$work/one/kestrola
two=$work/somewhere-else/kestrola-again
mkdir -p "$top/build-deps"
# The copies share this checkout's kept roots, wherever its path puts them.
KESTROLA_ROOTS=$(roots_dir)
export KESTROLA_ROOTS
for copy in "$one" "$two"; do
    copy_tree "$copy"
    ln -s "$top/build-deps" "$copy/build-deps"
done

started=$(date +%s)
echo "== the release at ${one#"$work"/}"
"$one/scripts/package.sh" >/dev/null
echo "== the release at ${two#"$work"/}, three days later"
faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 | head -1)
# The files' own times stay true (NO_FAKE_STAT), so that make and ninja can still tell
# what is out of date; what the clock says is three days on.
export NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1
# A locale whose order differs from C's (it sorts _ and - together), made where the
# test can use it.
mkdir -p "$work/locale"
localedef -i en_US -f UTF-8 "$work/locale/en_US.UTF-8" || { echo "en_US.UTF-8 could not be made" >&2; exit 1; }
mkdir -p "$work/home"
(
    umask 002
    LD_PRELOAD=$faketime_lib FAKETIME=+3d LOCPATH=$work/locale LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 TZ=Pacific/Auckland \
        HOME=$work/home taskset -c 0 "$two/scripts/package.sh" >/dev/null
)
echo "== both made in $(( $(date +%s) - started )) s"

status=0
names_one=$(cd "$one/dist" && ls) names_two=$(cd "$two/dist" && ls)
if [ "$names_one" != "$names_two" ]; then
    echo "the two releases hold different files: $(echo $names_one) / $(echo $names_two)" >&2
    status=1
fi
for name in $names_one; do
    [ -f "$two/dist/$name" ] || continue
    if cmp -s "$one/dist/$name" "$two/dist/$name"; then
        echo "same bytes: $name"
    else
        echo "DIFFERENT: $name; diffoscope says:" >&2
        diffoscope --no-progress --text - "$one/dist/$name" "$two/dist/$name" 2>&1 | head -60 >&2 || true
        status=1
    fi
done
[ $status = 0 ] && { echo "== the release is reproducible:"; cat "$one/dist/SHA256SUMS"; }
exit $status
