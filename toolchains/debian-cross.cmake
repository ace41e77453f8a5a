# What a cross-build for another Debian architecture needs, given by the architecture's
# toolchain file: KESTROLA_TRIPLET (its GNU triplet), KESTROLA_PROCESSOR, KESTROLA_QEMU
# (the qemu-user program that runs its programs here) and KESTROLA_DEB_ARCHITECTURE. The
# compilers are Debian's cross compilers; the libraries, the architecture's own, where
# multiarch puts them.
# Debian's cross compilers are in the ARM build root that scripts/test-arm64.sh makes;
# elsewhere the preset says so at once, rather than as a compiler that is not a full path.
find_program(KESTROLA_CROSS_CXX ${KESTROLA_TRIPLET}-g++)
if(NOT KESTROLA_CROSS_CXX)
  message(FATAL_ERROR "No ${KESTROLA_TRIPLET}-g++ here: the ${KESTROLA_DEB_ARCHITECTURE} preset builds in the ARM "
                      "build root, as ARCHES=${KESTROLA_DEB_ARCHITECTURE} scripts/test-arm64.sh does")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTROLA_PROCESSOR})
set(CMAKE_C_COMPILER ${KESTROLA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTROLA_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KESTROLA_TRIPLET})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KESTROLA_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROLA_QEMU})
