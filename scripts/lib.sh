# What Kestrola's scripts share. Sourced, never run:  . "$(dirname "$0")/lib.sh"
# Sets top (the repository) and gives jobs, configure, zip_folder, archive_uri and the
# fresh Debian roots that some tests build in.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Parallel jobs: the processors this process may use.
jobs() {
    nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}

# An absolute build directory: $BUILD_DIR (relative to the caller's directory) or the default.
build_dir() {
    local dir=${BUILD_DIR:-$1}
    mkdir -p "$dir"
    (cd "$dir" && pwd)
}

# The web build's site for an emscripten build directory: build-web/ for the default one,
# site/ inside any other.
web_site() {
    if [ "$1" = "$top/build-emscripten" ]; then echo "$top/build-web"; else echo "$1/site"; fi
}

# zip_folder FOLDER ZIP ENTRY...: the entries of FOLDER, as they are, into a new ZIP.
zip_folder() {
    local folder=$1 zip=$2
    shift 2
    mkdir -p "$(dirname "$zip")"
    rm -f "$zip"
    (cd "$folder" && zip -q -r -X "$zip" "$@")
    echo "wrote ${zip#"$top"/} ($(stat -c %s "$zip") bytes)"
}

# The Debian archive URI that this machine's apt already uses (its main archive, not the
# security one), from its deb822 .sources files or from sources.list.
archive_uri() {
    local uri
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
              /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
                  /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || { echo "no Debian archive found in /etc/apt's sources" >&2; return 1; }
    echo "$uri"
}

# ---- Fresh Debian roots: debootstrap, then chroot ------------------------------------

# make_root SUITE DIR [debootstrap options...]: a minimal Debian root of SUITE (bookworm,
# trixie) in DIR from this machine's archive, mounted (mount_root). Needs root.
# remove_root undoes it all; call it from an EXIT trap.
make_root() {
    local suite=$1 root=$2
    shift 2
    [ "$(id -u)" = 0 ] || { echo "a fresh root needs root (debootstrap, chroot)" >&2; return 1; }
    "$top/scripts/install-deps.sh" --fresh
    local uri
    uri=$(archive_uri)
    echo "== debootstrap $suite from $uri into $root"
    debootstrap --variant=minbase "$@" "$suite" "$root" "$uri" >"$root.log" 2>&1 || { tail -20 "$root.log"; return 1; }
    rm -f "$root.log"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount_root "$root"
}

# /proc, /sys and /dev of the host in a root, for the programs run in it.
mount_root() {
    local root=$1
    mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
    mountpoint -q "$root/sys" || mount --bind /sys "$root/sys"
    mountpoint -q "$root/dev" || mount --bind /dev "$root/dev"
    mountpoint -q "$root/dev/pts" || mount --bind /dev/pts "$root/dev/pts"
}

# Everything mounted in a root, innermost first: mount_root's and whatever was bound after.
unmount_root() {
    local root=$1 m
    for m in $(awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts | sort -r); do
        umount -l "$m" 2>/dev/null || true
    done
}

remove_root() {
    [ -d "$1" ] || return 0
    unmount_root "$1"
    rm -rf --one-file-system "$1"
}

# copy_sources ROOT DIR: the sources as they are on disk at DIR inside ROOT, afresh: in a
# git checkout its tracked files with any edits not yet committed; from a source tarball,
# what it holds, less build trees.
copy_sources() {
    rm -rf "${1:?}$2"
    mkdir -p "$1$2"
    if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        # A tracked file deleted on disk is left out, as it would be from a commit.
        (cd "$top" && git ls-files -z | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            tar --null -T - -cf -) | tar -x -C "$1$2"
    else
        tar -C "$top" --exclude='./build*' --exclude=./dist -cf - . | tar -x -C "$1$2"
    fi
}

# in_root ROOT COMMAND: COMMAND in bash inside ROOT, as root, with a clean environment;
# further VAR=value words go into that environment.
in_root() {
    local root=$1 command=$2
    shift 2
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@" \
        /bin/bash -c "$command"
}

# kept_root NAME SUITE SETUP: a Debian root of SUITE in build-deps/NAME, with SETUP (shell
# commands, run in it as root) done once; made once and kept, as the Windows libraries
# are, and mounted on each use. A SETUP other than the last one is done again. Prints its
# path.
kept_root() {
    local root=$top/build-deps/$1 suite=$2 setup=$3
    local stamp=$root/.kestrola-ready
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$setup" ]; then
        mount_root "$root"
    else
        if [ -x "$root/usr/bin/apt-get" ]; then # made before; its setup is what changed
            mount_root "$root"
        else
            remove_root "$root"
            mkdir -p "$(dirname "$root")"
            make_root "$suite" "$root" >&2 || return 1
        fi
        echo "== build-deps/$1: setting up" >&2
        in_root "$root" "$setup" DEBIAN_FRONTEND=noninteractive >&2 || { echo "build-deps/$1 could not be set up" >&2; return 1; }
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
    local native="cmake make pkg-config file dpkg-dev lintian desktop-file-utils appstream man-db python3
                  procps xvfb xdotool x11-utils imagemagick qemu-user-static crossbuild-essential-arm64
                  crossbuild-essential-armhf"
    local foreign="" arch
    for arch in arm64 armhf; do
        foreign="$foreign libglfw3-dev:$arch libglew-dev:$arch libopengl-dev:$arch libglx-dev:$arch"
        foreign="$foreign libgl1-mesa-dri:$arch libgtest-dev:$arch"
    done
    # shellcheck disable=SC2086 # the lists are words
    kept_root arm-root bookworm "dpkg --add-architecture arm64 && dpkg --add-architecture armhf &&
        apt-get update -qq && apt-get install -y -qq --no-install-recommends $(echo $native $foreign) >/dev/null"
}

# arm_deb ROOT SRC ARCH [CMake options...]: the architecture's .deb, cross-built in the ARM
# root from the sources at SRC there (in SRC/build-ARCH-package), copied to dist/; prints
# its name.
arm_deb() {
    local root=$1 src=$2 arch=$3
    shift 3
    local build=$src/build-$arch-package
    in_root "$root" "cmake -S $src -B $build -DCMAKE_TOOLCHAIN_FILE=$src/packaging/linux/$(arm_triplet "$arch").cmake \
        -DKESTROLA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr $* >/dev/null &&
        rm -f $src/dist/kestrola_*_$arch.deb && cmake --build $build -j $(jobs) >/dev/null &&
        cd $build && (cpack >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; })" >&2 || return 1
    local deb
    deb=$(cd "$root$src/dist" && ls kestrola_*_"$arch".deb)
    mkdir -p "$top/dist"
    cp "$root$src/dist/$deb" "$top/dist/"
    echo "$deb"
}

# ---- The Wayland root ------------------------------------------------------------------

# wayland_root: a Debian 13 root (GLFW 3.4, Mesa 25) with a headless compositor (sway),
# grim, what the key sender builds with, and the program's own build dependencies. Prints
# its path.
wayland_root() {
    local packages="cmake make g++ pkg-config libglfw3-dev libglew-dev libopengl-dev libglx-dev libegl-dev
                    libgl1-mesa-dri libegl-mesa0 libgtest-dev python3 procps imagemagick sway grim
                    libwayland-bin libwayland-dev libxkbcommon-dev xkb-data"
    # shellcheck disable=SC2086 # the list is words
    kept_root wayland-root trixie "apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends $(echo $packages) >/dev/null"
}

# ---- The Debian 13 web root ------------------------------------------------------------

# web_root: a Debian 13 root with its own emscripten (3.1.69) and Chromium, for the web
# build and its browser tests on today's Debian stable. Prints its path.
web_root() {
    local packages="cmake make g++ pkg-config libglfw3-dev libglew-dev libopengl-dev libglx-dev libgl1-mesa-dri
                    emscripten chromium python3 python3-websocket imagemagick zip procps"
    # shellcheck disable=SC2086 # the list is words
    kept_root web-root trixie "apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends $(echo $packages) >/dev/null"
}
