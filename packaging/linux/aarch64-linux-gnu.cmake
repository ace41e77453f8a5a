# Cross-builds for 64-bit ARM Linux (a Raspberry Pi 4 or 5 with a 64-bit system) with
# Debian's cross toolchain, against the arm64 libraries that multiarch puts in
# /usr/lib/aarch64-linux-gnu. Programs built here run through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
set(KESTROLA_DEB_ARCHITECTURE arm64)
