#!/usr/bin/env bash
# Installs what building, running and testing Kestrola needs, and only what is missing.
# Without options: build and run. Options add to that, as many as are given:
#   --test      the headless test tools (Xvfb, xdotool, GoogleTest, valgrind, apitrace...)
#   --clang     clang and its runtime (the fuzzer, the sanitizers), for the clang and fuzz presets
#   --windows   the Windows cross-build and wine
#   --package   what makes and checks the release files, and proves them reproducible
#   --web       emscripten, and Chromium, Firefox ESR and WebKitGTK for the browser tests
#   --fresh     debootstrap, for the tests in fresh Debian roots
# Where it cannot check (no dpkg, no Homebrew), it says what to install and goes on:
# the build's own errors then name what is really missing.
set -euo pipefail

usage="usage: scripts/install-deps.sh [--test] [--clang] [--windows] [--package] [--web] [--fresh]"
want_tests=0 want_clang=0 want_windows=0 want_package=0 want_web=0 want_fresh=0
# Only what this script sets: nothing of the caller's reaches apt-get.
pkgs=() missing=() optional=() sudo=()
for option in "$@"; do
    case "$option" in
        --test) want_tests=1 ;;
        --clang) want_clang=1 ;;
        --windows) want_tests=1 want_windows=1 ;;
        --package) want_package=1 ;;
        --web) want_web=1 ;;
        --fresh) want_fresh=1 ;;
        *) echo "scripts/install-deps.sh: unknown option '$option'; $usage" >&2; exit 2 ;;
    esac
done

if [ "$(uname -s)" = "Darwin" ]; then
    pkgs=(cmake ninja glfw glew)
    # Only the unit tests run on macOS: the rest need Xvfb, which Homebrew lacks.
    [ $want_tests = 1 ] && pkgs+=(googletest)
    for p in "${pkgs[@]}"; do brew list --versions "$p" >/dev/null 2>&1 || missing+=("$p"); done
    if [ ${#missing[@]} -gt 0 ]; then
        if command -v brew >/dev/null 2>&1; then
            echo "Installing with Homebrew: ${missing[*]}"
            brew install "${missing[@]}"
        else
            echo "Kestrola needs Homebrew packages: ${missing[*]} (install Homebrew from https://brew.sh, then:" \
                 "brew install ${missing[*]}); going on without them" >&2
        fi
    fi
    exit 0
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "No dpkg here, so what is installed could not be checked: Kestrola needs CMake 3.20 or later (3.25 for the presets), Ninja," \
         "a C++17 compiler, Python 3, and the GLFW 3.3 (or 3.4) and GLEW development files; the tests" \
         "GoogleTest, pytest and Xvfb. Going on with what there is." >&2
    exit 0
fi

# Python makes the texts that name the keys (the help, the manual, the readmes) from one
# table, at configure.
pkgs=(cmake ninja-build make g++ pkg-config python3 libglfw3-dev libglew-dev libopengl-dev libglx-dev libgl1-mesa-dri)
if [ $want_tests = 1 ]; then
    # xauth for xvfb-run, which recommends it; git for the clones the steadiness run makes.
    pkgs+=(libgtest-dev xvfb xauth xdotool x11-utils x11-xkb-utils x11-xserver-utils libx11-dev imagemagick apitrace
           python3 python3-pytest procps valgrind glslang-tools shellcheck appstream man-db git)
fi
if [ $want_clang = 1 ]; then
    pkgs+=(clang libclang-rt-dev)
fi
if [ $want_package = 1 ]; then
    pkgs+=(dpkg-dev file lintian desktop-file-utils appstream man-db python3 python3-pytest faketime
           diffoscope-minimal locales devscripts)
fi
if [ $want_web = 1 ]; then
    pkgs+=(emscripten chromium firefox-esr webkit2gtk-driver python3 python3-pytest python3-websocket imagemagick zip)
    # A screen reader for one test: Orca on the accessibility bus, driven by real keys.
    pkgs+=(orca at-spi2-core dbus-daemon xvfb xdotool)
fi
# npm brings the Closure Compiler that makes the page smaller, and axe-core, for the web;
# the scripts' tests try it against a registry that never answers. Installed on its own
# below, since a Node.js from elsewhere (its vendor's packages) conflicts with Debian's
# npm. KESTROLA_NPM=0 does without.
if [ $want_web = 1 ] || [ $want_tests = 1 ]; then
    [ "${KESTROLA_NPM:-1}" = 0 ] || command -v npm >/dev/null 2>&1 || optional+=(npm)
fi
if [ $want_fresh = 1 ]; then
    pkgs+=(debootstrap debian-archive-keyring)
fi
if [ $want_windows = 1 ]; then
    pkgs+=(mingw-w64 wine wine64 dpkg-dev debian-archive-keyring zip unzip)
fi

# install_optional: the packages that may be missing, each on its own; one that cannot be
# installed is said, and the rest goes on.
install_optional() {
    local p
    for p in "${optional[@]}"; do
        "${sudo[@]}" apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "$p" >/dev/null 2>&1 ||
            echo "$p could not be installed (another vendor's package in the way?): going on without it" >&2
    done
}

for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} = 0 ] && [ ${#optional[@]} = 0 ]; then exit 0; fi

wanted="${missing[*]}"
[ ${#optional[@]} = 0 ] || wanted="$wanted${missing[*]:+ }(and, if it can be, ${optional[*]})"
echo "Installing Debian packages: $wanted"
if [ "$(id -u)" = 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "Not root and no sudo, so nothing was installed: as root run  apt-get install ${missing[*]} ${optional[*]};" \
         "going on without them" >&2
    exit 0
fi
# Another apt or dpkg (unattended-upgrades, just after boot) may hold the lock: apt waits
# for it, two minutes at most. Each call is bounded too, for a mirror that never answers.
apt_options=(-o DPkg::Lock::Timeout=120)
lock_held() {
    [ -e /var/lib/dpkg/lock-frontend ] && command -v fuser >/dev/null 2>&1 && fuser /var/lib/dpkg/lock-frontend >/dev/null 2>&1
}
if lock_held; then
    echo "Another apt or dpkg holds the package lock: waiting for it (two minutes at most)"
fi
export DEBIAN_FRONTEND=noninteractive
timeout -k 10 600 "${sudo[@]}" apt-get "${apt_options[@]}" update -qq || true
[ ${#missing[@]} = 0 ] ||
    timeout -k 10 1800 "${sudo[@]}" apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"
install_optional
