# The browser: emscripten's own toolchain file, found beside emcc (Debian's
# /usr/share/emscripten, or an emsdk's upstream/emscripten). EMSCRIPTEN_ROOT, where set,
# names that folder instead.
if(DEFINED ENV{EMSCRIPTEN_ROOT})
  set(kestrola_emscripten $ENV{EMSCRIPTEN_ROOT})
else()
  find_program(KESTROLA_EMCC emcc)
  if(NOT KESTROLA_EMCC)
    message(FATAL_ERROR "emcc is not on the PATH: install emscripten (scripts/install-deps.sh --web)")
  endif()
  get_filename_component(kestrola_emscripten "${KESTROLA_EMCC}" REALPATH)
  get_filename_component(kestrola_emscripten "${kestrola_emscripten}" DIRECTORY)
endif()
include(${kestrola_emscripten}/cmake/Modules/Platform/Emscripten.cmake)
