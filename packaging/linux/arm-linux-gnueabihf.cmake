# Cross-builds for 32-bit ARM Linux with hardware floating point (a Raspberry Pi 4 with
# a 32-bit system) with Debian's cross toolchain, against the armhf libraries that
# multiarch puts in /usr/lib/arm-linux-gnueabihf. Programs built here run through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
set(KESTROLA_DEB_ARCHITECTURE armhf)
