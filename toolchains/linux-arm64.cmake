# Cross-builds for 64-bit ARM Linux: a Raspberry Pi 4 or 5 with a 64-bit system.
set(KESTROLA_TRIPLET aarch64-linux-gnu)
set(KESTROLA_PROCESSOR aarch64)
set(KESTROLA_QEMU qemu-aarch64-static)
set(KESTROLA_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
