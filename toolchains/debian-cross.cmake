# What a cross-build for another Debian architecture needs, given by the architecture's
# toolchain file: KESTROLA_TRIPLET (its GNU triplet), KESTROLA_PROCESSOR, KESTROLA_QEMU
# (the qemu-user program that runs its programs here) and KESTROLA_DEB_ARCHITECTURE. The
# compilers are Debian's cross compilers; the libraries, the architecture's own, where
# multiarch puts them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTROLA_PROCESSOR})
set(CMAKE_C_COMPILER ${KESTROLA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTROLA_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KESTROLA_TRIPLET})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KESTROLA_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROLA_QEMU})
