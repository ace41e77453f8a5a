# The newest release's time (packaging/releases.cmake, from the changelog), the one time
# the release files carry: its date in the metainfo and the manual page, and on every
# member of every archive (as SOURCE_DATE_EPOCH, unless the environment gives one), so
# that two builds of the same sources give the same bytes on any day.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KESTROLA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(KESTROLA_SOURCE_DATE_EPOCH ${KESTROLA_RELEASE_EPOCH})
endif()

# No build path in a release build's bytes: the sources and the build tree under fixed
# names (the build tree's mapping last, as the later one wins where both match).
if(NOT MSVC)
  add_compile_options("$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/usr/src/kestrola>"
                      "$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=/usr/src/kestrola/build>")
endif()

# A .deb's program is built with Debian's own flags (dpkg-buildflags, for the package's
# architecture), its hardening in full: fortified functions, a stack protector, read-only
# relocations bound at start (bindnow). Their path maps are left out: the ones above map
# both trees, wherever the release is made.
option(KESTROLA_DEBIAN_FLAGS "Build with Debian's build flags, hardening in full (the package presets)" OFF)
if(KESTROLA_DEBIAN_FLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  set(options "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath")
  if(KESTROLA_DEB_ARCHITECTURE)
    list(APPEND options DEB_HOST_ARCH=${KESTROLA_DEB_ARCHITECTURE})
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${options} ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: ${status}")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL LDFLAGS)
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
  # Fortified, glibc marks fread and fscanf warn_unused_result, which GCC does not let a
  # (void) cast quiet: the reader and the shader loader go on by design whatever those
  # return, judging what they read instead.
  add_compile_options(-Wno-unused-result)
endif()

# What the program reads (its shaders and models, paths from the folder above the one it
# runs in): one list, which every build ships from and the tests stage.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/assets.txt KESTROLA_ASSETS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/assets.txt)

# reproducible_zip(ZIP FOLDER ENTRY... DEPENDS FILE...): a target-ready rule that zips
# ENTRY (files of FOLDER, each named: never a folder, which may hold files left from an
# older build) into ZIP, the same bytes on every build.
# Debian's own Python where there is one: another first on PATH (pyenv's, say) may not run.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter)

# The texts that name the keys, made from packaging/controls.tsv: the help, the manual's
# CONTROLS and the Windows readme's list (the page's are made in the web build).
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "Python 3 makes the texts that name the keys: install python3")
endif()
foreach(form help man windows-readme)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/controls.py ${form}
                  OUTPUT_VARIABLE text RESULT_VARIABLE made OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "packaging/controls.py ${form} failed: ${made}")
  endif()
  string(TOUPPER "KESTROLA_CONTROLS_${form}" name)
  string(REPLACE "-" "_" name ${name})
  set(${name} "${text}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/controls.tsv
             ${PROJECT_SOURCE_DIR}/packaging/controls.py)

function(reproducible_zip zip folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ENTRIES;DEPENDS")
  if(NOT Python3_Interpreter_FOUND)
    message(FATAL_ERROR "Python 3 makes the zips: install python3")
  endif()
  add_custom_command(OUTPUT ${zip}
                     COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/reproducible_zip.py
                             ${KESTROLA_SOURCE_DATE_EPOCH} ${zip} ${folder} ${arg_ENTRIES}
                     DEPENDS ${PROJECT_SOURCE_DIR}/packaging/reproducible_zip.py ${arg_DEPENDS} VERBATIM)
endfunction()
