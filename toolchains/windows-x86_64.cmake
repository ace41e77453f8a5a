# Cross-builds for 64-bit Windows with Debian's mingw-w64. The -posix compilers carry
# std::thread and std::mutex; the default win32 thread model has neither.
#   KESTROLA_WINDOWS_DEPS  prefix of GLFW and GLEW built for Windows (scripts/build-windows.sh)
#   KESTROLA_WINE          the command that runs an .exe here (tests through CTest)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $ENV{KESTROLA_WINDOWS_DEPS} ${KESTROLA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(KESTROLA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROLA_WINE})
endif()
