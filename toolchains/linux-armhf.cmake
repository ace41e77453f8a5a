# Cross-builds for 32-bit ARM Linux with hardware floating point: a Raspberry Pi 4 with a
# 32-bit system.
set(KESTROLA_TRIPLET arm-linux-gnueabihf)
set(KESTROLA_PROCESSOR arm)
set(KESTROLA_QEMU qemu-arm-static)
set(KESTROLA_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
