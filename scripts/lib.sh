# What Kestrola's scripts share. Sourced, never run:  . "$(dirname "$0")/lib.sh"
# shellcheck shell=bash
# Sets top (the repository) and gives job_count, build_dir, the preset steps, archive_uri,
# the fresh and kept Debian roots that some scripts build in, and the web build's
# Closure Compiler.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# at_exit COMMAND [ARG...]: COMMAND run with the ARGs as they are now, as the script ends,
# however it ends: at its end, on a failure, or stopped by TERM, INT or HUP, for which bash
# by itself runs no EXIT trap. The last added runs first; a second signal does not cut the
# cleaning short. A subshell's list is its own: it never runs its parent's.
exit_actions=()
at_exit() {
    if [ "${exit_actions_of:-}" != "$BASHPID" ]; then
        exit_actions=()
        exit_actions_of=$BASHPID
    fi
    exit_actions+=("$(printf '%q ' "$@")")
    trap run_exit_actions EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}
run_exit_actions() {
    local status=$? i
    trap '' HUP INT TERM
    for ((i = ${#exit_actions[@]} - 1; i >= 0; i--)); do
        eval "${exit_actions[i]}" || true
    done
    exit "$status"
}

# The Python the tests run with: KESTROLA_PYTHON, or Debian's own, which has pytest and
# websocket from its packages (python3-pytest, python3-websocket), where there is one,
# rather than whatever python3 comes first on PATH (a pyenv shim, say).
test_python() {
    if [ -n "${KESTROLA_PYTHON:-}" ]; then
        echo "$KESTROLA_PYTHON"
    elif [ -x /usr/bin/python3 ]; then
        echo /usr/bin/python3
    else
        command -v python3 || echo python3
    fi
}

# suite_whole BUILD TEST...: fails, naming the cause, where BUILD's CTest lacks any of the
# TESTs (by name) or what the Python tests need is missing: a suite never passes smaller
# than it should. Checked here, not by a test, since a test of it could drop out with it.
suite_whole() {
    local build=$1 python listed missing=() t
    shift
    python=$(test_python)
    if ! "$python" -c 'import pytest' >/dev/null 2>&1; then
        echo "the Python tests cannot run: $python does not run, or has no pytest" \
             "(scripts/install-deps.sh --test installs Debian's; KESTROLA_PYTHON chooses another)" >&2
        return 1
    fi
    command -v Xvfb >/dev/null 2>&1 || { echo "the tests need Xvfb, which is not here (scripts/install-deps.sh --test)" >&2; return 1; }
    listed=$(ctest --test-dir "$build" -N 2>/dev/null | test_names)
    for t in "$@"; do
        grep -qx -- "$t" <<<"$listed" || missing+=("$t")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "${build#"$top"/} has no ${missing[*]} test: configure left them out (its warnings say why)" >&2
        return 1
    fi
}

# test_names: the names of the tests that ctest -N lists on standard input, a line each.
test_names() {
    sed -n 's/^ *Test *#[0-9]*: //p'
}

# Parallel jobs: the processors this process may use.
job_count() {
    nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}

# two_cpus: the first two processors this process may run on, as "first second"; fails
# with one alone.
two_cpus() {
    local cpus
    cpus=$(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:2])')
    [ "$(echo "$cpus" | wc -w)" = 2 ] || { echo "scripts/$(basename "$0") needs two processors" >&2; return 1; }
    echo "$cpus"
}

# The build tree: $BUILD_DIR (relative to the caller's directory), or the default given.
# Absolute.
build_dir() {
    local dir=${BUILD_DIR:-$1}
    mkdir -p "$dir"
    (cd "$dir" && pwd)
}

# serve_site DIR: DIR over HTTP on PORT (8000; 0 lets the server pick a free one, which it
# says), on this machine only unless HOST widens it (HOST=0.0.0.0 serves every network this
# machine is on); does not return.
serve_site() {
    local port=${PORT:-8000} host=${HOST:-127.0.0.1} address
    # An IPv6 address stands in brackets in a URL, before its port.
    address=$host
    case $host in *:*) address="[$host]" ;; esac
    if [ "$port" = 0 ]; then
        echo "Kestrola is at a free port of $host, which the server's next line gives  (Ctrl-C stops it)"
    elif [ "$host" = 127.0.0.1 ] || [ "$host" = localhost ] || [ "$host" = ::1 ]; then
        echo "Kestrola is at http://$address:$port/  (Ctrl-C stops the server)"
    else
        echo "Kestrola is served on $host, port $port: anyone who can reach this machine there can read" \
             "every file in ${1#"$top"/}/ (Ctrl-C stops the server)"
    fi
    exec python3 -m http.server --bind "$host" --directory "$1" "$port"
}

# presets_work: whether this CMake reads CMakePresets.json, whose format (6) needs 3.25.
# KESTROLA_NO_PRESETS=1 says no, as an older CMake would.
presets_work() {
    [ "${KESTROLA_NO_PRESETS:-0}" != 1 ] && version_at_least "$(cmake --version | awk 'NR == 1 { print $3 }')" 3.25
}

# version_at_least VERSION FLOOR: whether the dotted VERSION (3.25.1, 3.28.0-rc2) is FLOOR
# or later, part by part as numbers; a missing part counts as 0.
version_at_least() {
    awk -v have="$1" -v want="$2" 'BEGIN {
        n = split(have, h, "."); m = split(want, w, ".")
        for (i = 1; i <= (n > m ? n : m); i++) {
            a = (i <= n) ? h[i] + 0 : 0; b = (i <= m) ? w[i] + 0 : 0
            if (a != b) exit !(a > b)
        }
        exit 0 }'
}

# preset_configure PRESET BUILD [CMake options...]: BUILD configured from the preset (its
# binary folder moved to BUILD) with the options. Where CMake is older than the presets,
# the default preset's settings are given by hand (Ninja, the tests on); the other
# presets need CMake 3.25, and say so.
preset_configure() {
    local preset=$1 build=$2
    shift 2
    if presets_work; then
        (cd "$top" && cmake --preset "$preset" -B "$build" "$@")
    elif [ "$preset" = default ]; then
        cmake -S "$top" -B "$build" -G Ninja -DKESTROLA_TESTS=ON "$@"
    else
        echo "the $preset preset needs CMake 3.25 or later; this is $(cmake --version | head -1)" >&2
        return 1
    fi
}

# preset_build PRESET BUILD [CMake options...]: preset_configure, then the build.
preset_build() {
    local preset=$1 build=$2
    shift 2
    preset_configure "$preset" "$build" "$@" >/dev/null || return 1
    cmake --build "$build" -j "$(job_count)"
}

# preset_ctest PRESET BUILD [ctest options...]: ctest with the preset's settings on BUILD's
# tests. ctest reads the presets in the folder it runs in and, where the preset's own tree
# exists there, takes it over --test-dir (CMake 3.25), making it if need be: so it runs in
# a folder that holds the presets alone, where only BUILD can be taken.
preset_ctest() {
    local preset=$1 build=$2 here status=0
    shift 2
    here=$(mktemp -d "${TMPDIR:-/tmp}/kestrola-presets.XXXXXX")
    at_exit rm -rf "$here"
    cp "$top/CMakePresets.json" "$here/"
    (cd "$here" && ctest --preset "$preset" --test-dir "$build" "$@") || status=$?
    rm -rf "$here"
    return $status
}

# preset_test PRESET BUILD: the preset's tests in BUILD, all of them (a preset that lists
# fewer than the tree has is refused), as many at a time as there are processors. The
# preset fails when no test ran. Without presets, the same settings by hand.
preset_test() {
    local preset=$1 build listed all
    build=$(cd "$2" && pwd)
    if presets_work; then
        all=$(ctest --test-dir "$build" -N | test_names)
        listed=$(preset_ctest "$preset" "$build" -N | test_names)
        if [ "$listed" != "$all" ]; then
            echo "the $preset preset leaves out tests of ${build#"$top"/}:" \
                 "$(comm -13 <(sort <<<"$listed") <(sort <<<"$all") | tr '\n' ' ')" >&2
            return 1
        fi
        preset_ctest "$preset" "$build" -j "$(job_count)"
    else
        ctest --test-dir "$build" -j "$(job_count)" --output-on-failure --no-tests=error --timeout 900
    fi
}

# The Debian archive URI that this machine's apt already uses: the entry that carries
# Debian's own suite (this release's codename) with its main component, not the security
# archive's nor any other vendor's, from the deb822 .sources files or from sources.list.
#   archive_uri [ETC_APT [CODENAME]]     /etc/apt and this machine's release by default
# shellcheck disable=SC2120 # the scripts take the defaults; the tests give a folder of their own
archive_uri() {
    local apt=${1:-/etc/apt} codename=${2:-} uri
    [ -n "$codename" ] || codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { echo "no release codename in /etc/os-release" >&2; return 1; }
    uri=$(awk -v suite="$codename" '
        function has(list, word,   i, n, w) { n = split(list, w, /[ \t]+/); for (i = 1; i <= n; i++) if (w[i] == word) return 1; return 0 }
        function stanza() {
            if (!done && has(types, "deb") && has(suites, suite) && has(components, "main") && uris != "") {
                split(uris, u, /[ \t]+/); print u[1]; done = 1; exit  # END runs next: done keeps it quiet
            }
            types = suites = components = uris = ""
        }
        /^[ \t]*$/ { stanza(); next }
        /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
        /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
        /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
        /^Components:/ { sub(/^Components:[ \t]*/, ""); components = $0 }
        END { stanza() }' "$apt"/sources.list.d/*.sources 2>/dev/null || true)
    if [ -z "$uri" ] && [ -f "$apt/sources.list" ]; then
        # deb [options] URI SUITE COMPONENT...
        uri=$(awk -v suite="$codename" '$1 == "deb" {
                  i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                  if ($(i + 1) != suite) next
                  for (j = i + 2; j <= NF; j++) if ($j == "main") { print $i; exit } }' "$apt/sources.list")
    fi
    [ -n "$uri" ] || { echo "no Debian archive for $codename main found in $apt's sources" >&2; return 1; }
    echo "$uri"
}

# ---- Fresh Debian roots: debootstrap, then chroot ------------------------------------

# make_root SUITE DIR: a minimal Debian root of SUITE (bookworm, trixie) in DIR from this
# machine's archive, mounted (mount_root), with .kestrola-made in it once it is whole. Needs
# root. remove_root undoes it all; call it through at_exit. What debootstrap makes is kept
# in roots_dir a week (minbase-SUITE.tar), so that the roots of one run, fresh or kept,
# are each unpacked from one download: each starts as debootstrap leaves it, and its own
# apt-get update brings the archive's news.
make_root() {
    local suite=$1 root=$2 tarball
    [ "$(id -u)" = 0 ] || { echo "a fresh root needs root (debootstrap, chroot)" >&2; return 1; }
    plain_path "$root" || { echo "no Debian root can be made at '$root': debootstrap cannot make one at a path" \
                                 "with a space or other such character (KESTROLA_ROOTS chooses their folder)" >&2; return 1; }
    "$top/scripts/install-deps.sh" --fresh
    tarball=$(roots_dir)/minbase-$suite.tar
    mkdir -p "$root"
    if [ -n "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
        echo "== $suite's minimal root unpacked from $tarball into $root"
        tar --numeric-owner -xpf "$tarball" -C "$root"
    else
        local uri
        uri=$(archive_uri)
        echo "== debootstrap $suite from $uri into $root"
        debootstrap --variant=minbase "$suite" "$root" "$uri" >"$root.log" 2>&1 || { tail -20 "$root.log"; return 1; }
        rm -f "$root.log"
        # Written beside its place and moved in whole: a half-written one is never taken.
        mkdir -p "$(dirname "$tarball")"
        tar --numeric-owner -cpf "$tarball.part" -C "$root" . && mv "$tarball.part" "$tarball"
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount_root "$root"
    touch "$root/.kestrola-made"
}

# plain_path PATH: whether PATH has only letters, digits and . _ + - /, as debootstrap
# needs of a root's path.
plain_path() { [[ "$1" =~ ^[A-Za-z0-9._+/-]+$ ]]; }

# roots_dir: the folder of the kept Debian roots: KESTROLA_ROOTS, or build-deps/ in the
# checkout, or, where the checkout's path is not plain (plain_path), a folder of its own
# in /var/tmp/kestrola-roots/, named by a hash of that path.
roots_dir() {
    if [ -n "${KESTROLA_ROOTS:-}" ]; then
        echo "$KESTROLA_ROOTS"
    elif plain_path "$top/build-deps"; then
        echo "$top/build-deps"
    else
        echo "/var/tmp/kestrola-roots/$(printf '%s' "$top" | sha256sum | cut -c1-16)"
    fi
}

# /proc, /sys and /dev of the host in a root, for the programs run in it.
mount_root() {
    local root=$1
    mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
    mountpoint -q "$root/sys" || mount --bind /sys "$root/sys"
    mountpoint -q "$root/dev" || mount --bind /dev "$root/dev"
    mountpoint -q "$root/dev/pts" || mount --bind /dev/pts "$root/dev/pts"
}

# mounts_below DIR: what is mounted at DIR or below it, innermost first, each path ended
# by a NUL, by the path the kernel gives (DIR resolved, so that a path through a symlink
# finds them too). /proc/mounts writes a space, a tab, a newline and a backslash in a path
# as \040, \011, \012 and \134: decoded, so that such a path is found, and whole.
mounts_below() {
    local dir m _
    # Read up to its NUL: $(...) would drop a newline that ends the path.
    IFS= read -r -d '' dir < <(realpath -mz -- "$1")
    while read -r _ m _; do
        m=${m//\\040/ }
        m=${m//\\011/$'\t'}
        m=${m//\\012/$'\n'}
        m=${m//\\134/\\}
        if [ "$m" = "$dir" ] || [[ "$m" == "$dir"/* ]]; then printf '%s\0' "$m"; fi
    done </proc/mounts | sort -rz
}

# Everything mounted in a root, innermost first: mount_root's and whatever was bound after;
# first, what this script's session still runs in it (a server a test left, a program that
# ignores TERM). A kept root may serve another script meanwhile: its processes stay.
unmount_root() {
    local m
    end_processes_in "$1" "$(session_of "$BASHPID")"
    while IFS= read -r -d '' m; do
        umount -l "$m" 2>/dev/null || true
    done < <(mounts_below "$1")
}

# end_processes_in DIR [SESSION]: every process whose root directory is DIR (resolved), or
# only SESSION's, killed.
end_processes_in() {
    local dir pid r
    IFS= read -r -d '' dir < <(realpath -mz -- "$1")
    [ "$dir" != / ] || return 0
    for pid in /proc/[0-9]*; do
        pid=${pid#/proc/}
        r=$(readlink "/proc/$pid/root" 2>/dev/null; echo x)
        [ "${r%$'\nx'}" = "$dir" ] || continue
        [ -z "${2:-}" ] || [ "$(session_of "$pid")" = "$2" ] || continue
        kill -KILL "$pid" 2>/dev/null
    done
    return 0
}

# session_of PID: the session PID belongs to (after the command's name, which may hold
# spaces and parentheses: state, parent, group, session).
session_of() {
    local stat session
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    read -r _ _ _ session _ <<<"${stat##*) }"
    echo "$session"
}

# remove_root DIR: whatever runs in DIR ended, DIR unmounted and removed; refused, saying what stays mounted, while
# anything is still mounted below it, and never past a file system boundary.
remove_root() {
    [ -d "$1" ] || return 0
    end_processes_in "$1"
    unmount_root "$1"
    local left
    left=$(mounts_below "$1" | tr '\0' ' ')
    if [ -n "$left" ]; then
        echo "$1 still has mounts below it, so it is not removed: $left" >&2
        return 1
    fi
    rm -rf --one-file-system "$1"
}

# copy_tree DEST: the sources as they are on disk, afresh at DEST: in a git checkout its
# tracked files with any edits not yet committed; from a source tarball, what it holds,
# less build trees and dist/.
copy_tree() {
    rm -rf "${1:?}"
    mkdir -p "$1"
    if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        # A tracked file deleted on disk is left out, as it would be from a commit.
        (cd "$top" && git ls-files -z | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            tar --null -T - -cf -) | tar -x -C "$1"
    else
        tar -C "$top" --exclude='./build*' --exclude=./dist -cf - . | tar -x -C "$1"
    fi
}

# copy_sources ROOT DIR: the sources as they are on disk (copy_tree) at DIR inside ROOT.
copy_sources() {
    copy_tree "${1:?}$2"
}

# in_root ROOT [VAR=value...] -- SCRIPT [ARG...]: the bash SCRIPT inside ROOT, as root,
# with a clean environment and the VAR=value words in it. Each ARG reaches SCRIPT whole,
# as "$1", "$2"... ("$@"), never pasted into its text, so an option with a space in it
# stays one. A clock that libfaketime moved (FAKETIME) is moved inside the root too,
# where the root has libfaketime.
in_root() {
    local root=$1 env=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        env+=("$1")
        shift
    done
    [ $# -gt 1 ] || { echo "in_root: give the script after --" >&2; return 2; }
    local script=$2
    shift 2
    local clock=() lib
    if [ -n "${FAKETIME:-}" ]; then
        for lib in "$root"/usr/lib/*/faketime/libfaketimeMT.so.1; do
            [ -f "$lib" ] && clock=("LD_PRELOAD=${lib#"$root"}" "FAKETIME=$FAKETIME" "NO_FAKE_STAT=${NO_FAKE_STAT:-}"
                                    "DONT_FAKE_MONOTONIC=${DONT_FAKE_MONOTONIC:-}")
        done
    fi
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "${clock[@]}" \
        "${env[@]}" /bin/bash -c "$script" bash "$@"
}

# need_root WHY: the calling script ends, saying why it needs root, unless run as root.
need_root() {
    [ "$(id -u)" = 0 ] || { echo "scripts/$(basename "$0") needs root ($1)" >&2; exit 1; }
}

# open_root MAKER WHAT: sets root to the root that MAKER (arm_root, wayland_root, ...)
# prints, unmounted again however the script ends (at_exit), and says how long it took.
# The unmounting is in place before MAKER mounts anything: MAKER's root is NAME-root in
# roots_dir for arm_root's arm-root and the like.
open_root() {
    local started made
    started=$(date +%s)
    root=$(roots_dir)/${1//_/-}
    at_exit unmount_root "$root"
    made=$($1) || exit 1
    [ "$made" = "$root" ] || { echo "$1 made $made, not $root" >&2; exit 1; }
    echo "== $2 took $(( $(date +%s) - started )) s"
}

# root_build_tree ROOT NAME: the sources as they are on disk copied into ROOT
# (root_sources), and the build tree to use there, which it prints: NAME in that copy,
# or this machine's BUILD_DIR, bound in at the same path.
root_build_tree() {
    local root=$1 name=$2 src build
    src=$(root_sources)
    copy_sources "$root" "$src"
    if [ -n "${BUILD_DIR:-}" ]; then
        build=$(build_dir "$BUILD_DIR")
        bind_tree "$root" "$build"
        echo "$build"
    else
        echo "$src/$name"
    fi
}

# bind_tree ROOT DIR: this machine's folder DIR at the same path inside ROOT, so that a
# build tree made there is this machine's (BUILD_DIR); unmount_root undoes it.
bind_tree() {
    mkdir -p "$2" "$1$2"
    mountpoint -q "$1$2" || mount --bind "$2" "$1$2"
}

# kept_root NAME SUITE SETUP: a Debian root of SUITE in NAME in roots_dir, with SETUP (shell
# commands, run in it as root) done once; made once and kept, as the Windows libraries
# are, and mounted on each use. A SETUP other than the last one is done again. Prints its
# path.
kept_root() {
    local root suite=$2 setup=$3
    root=$(roots_dir)/$1
    local stamp=$root/.kestrola-ready
    if [ -f "$root/.kestrola-made" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$setup" ]; then
        mount_root "$root"
    else
        if [ -f "$root/.kestrola-made" ]; then # made whole before; its setup is what changed
            mount_root "$root"
        else
            remove_root "$root"
            mkdir -p "$(dirname "$root")"
            make_root "$suite" "$root" >&2 || return 1
        fi
        echo "== $root: setting up" >&2
        in_root "$root" DEBIAN_FRONTEND=noninteractive -- "$setup" >&2 ||
            { echo "$root could not be set up" >&2; return 1; }
        printf '%s' "$setup" >"$stamp"
    fi
    echo "$root"
}

# ---- The ARM build root ----------------------------------------------------------------

# The Debian architectures of the Raspberry Pi, with their GNU triplets and the names
# qemu-user gives them (qemu-NAME-static, NAME in its binfmt entries).
arm_triplet() { case "$1" in arm64) echo aarch64-linux-gnu ;; armhf) echo arm-linux-gnueabihf ;; esac; }
arm_qemu() { case "$1" in arm64) echo aarch64 ;; armhf) echo arm ;; esac; }

# arm_root: a Debian 12 root that cross-builds for arm64 and armhf, with their libraries
# through multiarch (added to the root's dpkg, never to this machine's), qemu-user to run
# what it builds, and the test tools. Prints its path.
arm_root() {
    local native="cmake ninja-build make pkg-config file dpkg-dev lintian devscripts desktop-file-utils appstream man-db
                  python3 python3-pytest procps xvfb xdotool x11-utils x11-xserver-utils imagemagick qemu-user-static faketime
                  crossbuild-essential-arm64 crossbuild-essential-armhf"
    local foreign="" arch
    for arch in arm64 armhf; do
        foreign="$foreign libglfw3-dev:$arch libglew-dev:$arch libopengl-dev:$arch libglx-dev:$arch"
        foreign="$foreign libgl1-mesa-dri:$arch libgtest-dev:$arch"
    done
    # shellcheck disable=SC2086 # the lists are words
    kept_root arm-root bookworm "dpkg --add-architecture arm64 && dpkg --add-architecture armhf &&
        apt-get update -qq && apt-get install -y -qq --no-install-recommends $(echo $native $foreign) >/dev/null"
}

# The root's copy of the sources: named as this checkout is, so that two checkouts at
# different paths build at different paths in the root too.
root_sources() { echo "/root/$(basename "$top")"; }

# arm_deb ROOT SRC ARCH BUILD [CMake options...]: the architecture's .deb, cross-built in
# the ARM root from the sources at SRC there, in the tree BUILD (a path in the root);
# prints the .deb's path in the root.
arm_deb() {
    local root=$1 src=$2 arch=$3 build=$4
    shift 4
    # shellcheck disable=SC2016 # expanded in the root
    in_root "$root" -- 'cd "$1" && cmake --preset "package-$2" -B "$3" "${@:5}" >/dev/null &&
        cmake --build "$3" -j "$4" >/dev/null && rm -f "$3"/kestrola_*_"$2".deb &&
        (cd "$3" && cpack >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; })' \
        "$src" "$arch" "$build" "$(job_count)" "$@" >&2 || return 1
    local deb
    deb=$(cd "$root$build" && ls kestrola_*_"$arch".deb)
    echo "$build/$deb"
}

# ---- The Wayland root ------------------------------------------------------------------

# wayland_root: a Debian 13 root (GLFW 3.4, Mesa 25) with a headless compositor (sway),
# grim, what the key sender builds with, and the program's own build dependencies. Prints
# its path. wayland_setup: what is done in it once.
wayland_root() {
    kept_root wayland-root trixie "$(wayland_setup)"
}
wayland_setup() {
    local packages="cmake ninja-build make g++ pkg-config libglfw3-dev libglew-dev libopengl-dev libglx-dev libegl-dev
                    libgl1-mesa-dri libegl-mesa0 libgtest-dev python3 python3-pytest procps imagemagick sway grim
                    libwayland-bin libwayland-dev libxkbcommon-dev xkb-data"
    # shellcheck disable=SC2086 # the list is words
    echo "apt-get update -qq && apt-get install -y -qq --no-install-recommends $(echo $packages) >/dev/null"
}

# ---- The Debian 13 web root ------------------------------------------------------------

# web_root: a Debian 13 root with its own emscripten (3.1.69) and Chromium, for the web
# build and its browser tests on today's Debian stable. Prints its path.
web_root() {
    local packages="cmake ninja-build make g++ pkg-config libglfw3-dev libglew-dev libopengl-dev libglx-dev
                    libgl1-mesa-dri emscripten chromium python3 python3-pytest python3-websocket imagemagick zip procps"
    # shellcheck disable=SC2086 # the list is words
    kept_root web-root trixie "apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends $(echo $packages) >/dev/null"
}

# ---- npm's packages, pinned ------------------------------------------------------------

# npm_locked LOCK_DIR DEST: exactly what LOCK_DIR's lock pins, in DEST/node_modules
# (scripts/npm-locked.sh, which says why where it fails).
npm_locked() {
    "$top/scripts/npm-locked.sh" "$1" "$2"
}

# ---- The web build's Closure Compiler ------------------------------------------------

# closure_options BUILD: the CMake options, one a line, that give the web build in BUILD the Closure
# Compiler that emscripten 3.1.6 works with, exactly as packaging/web/closure's lock pins
# it (npm ci into BUILD/closure); where there is none to be had, options without it, and
# a line on standard error that says why. With KESTROLA_CLOSURE_REQUIRED=1 (the release)
# that is an error instead: the release's web zip is the small one or none.
# KESTROLA_NPM=0 skips npm. What npm gives must run: off x86-64 the package falls back
# to Java.
closure_options() {
    local build=$1 closure=$1/closure/node_modules/.bin/google-closure-compiler version why=""
    version=$(emcc -dumpversion 2>/dev/null || true)
    if [ "${KESTROLA_NPM:-1}" = 0 ]; then
        why="KESTROLA_NPM=0 skips npm"
    elif [ "$version" != 3.1.6 ]; then
        why="no Closure Compiler release is pinned for emscripten ${version:-of this version}"
    elif ! why=$(npm_locked "$top/packaging/web/closure" "$build/closure" 2>&1 >/dev/null); then
        why=${why:-npm could not install it}
    elif ! timeout -k 5 20 "$closure" --version >/dev/null 2>&1; then
        why="the compiler npm gave does not run here"
    fi
    if [ -z "$why" ]; then
        printf '%s\n' -DKESTROLA_CLOSURE=ON "-DKESTROLA_CLOSURE_COMPILER=$closure"
    elif [ "${KESTROLA_CLOSURE_REQUIRED:-0}" = 1 ]; then
        echo "no Closure Compiler ($why): the release's web zip is built with it or not at all" >&2
        return 1
    else
        echo "no Closure Compiler ($why): the page's JavaScript is left unminified, about 13 KB larger gzipped" >&2
        echo "-DKESTROLA_CLOSURE=OFF"
    fi
}
