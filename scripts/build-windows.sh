#!/usr/bin/env bash
# Cross-builds Kestrola for 64-bit Windows with Debian's mingw-w64 (the windows preset),
# with kestrola-windows-x86_64.zip in its build tree. GLFW and GLEW for Windows are built
# as static libraries from Debian's own source packages, once, in build-deps/windows/,
# which every Windows build tree shares.
#   scripts/build-windows.sh [CMake options...]   BUILD_DIR chooses the build tree (build-windows/)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
build=$(build_dir "$top/build-windows")
deps=$top/build-deps/windows
toolchain=$top/toolchains/windows-x86_64.cmake

"$top/scripts/install-deps.sh" --windows

# Debian's sources of GLFW and GLEW, through an apt of our own beside them: the
# archive this machine already uses, as deb-src, and nothing of the system's apt touched.
# Built whole or made again: the mark is written only once every library is installed.
if [ ! -f "$deps/.kestrola-ready" ]; then
    rm -rf "$deps"
    apt=$deps/apt
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(archive_uri) $codename main" \
        >"$apt/sources.list"
    opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User="$(id -un)")
    apt-get "${opts[@]}" -qq update
    (cd "$deps/src" && apt-get "${opts[@]}" -qq source glfw3 glew >/dev/null)

    common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/prefix")
    cmake -S "$deps"/src/glfw3-*/ -B "$deps/build-glfw" "${common[@]}" \
        -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF >/dev/null
    cmake --build "$deps/build-glfw" -j "$(job_count)" >/dev/null
    cmake --install "$deps/build-glfw" >/dev/null
    cmake -S "$deps"/src/glew-*/build/cmake -B "$deps/build-glew" "${common[@]}" -DBUILD_UTILS=OFF >/dev/null
    cmake --build "$deps/build-glew" -j "$(job_count)" >/dev/null
    cmake --install "$deps/build-glew" >/dev/null
    # googletest, from the sources that libgtest-dev carries.
    cmake -S /usr/src/googletest -B "$deps/build-gtest" "${common[@]}" >/dev/null
    cmake --build "$deps/build-gtest" -j "$(job_count)" >/dev/null
    cmake --install "$deps/build-gtest" >/dev/null
    touch "$deps/.kestrola-ready"
fi

preset_build windows "$build" -DKESTROLA_WINDOWS_DEPS="$deps/prefix" "$@"
echo "wrote ${build#"$top"/}/kestrola-windows-x86_64.zip ($(stat -c %s "$build/kestrola-windows-x86_64.zip") bytes)"
