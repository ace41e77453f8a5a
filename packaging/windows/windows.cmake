# The Windows zip, kestrola-windows-x86_64.zip in the build tree: Kestrola.exe, stripped,
# in bin/ one folder below its shaders and models, as it reads ../ paths, and a starter at
# the top for the first double-click; the text files with Windows' line ends.
set(windows ${CMAKE_CURRENT_LIST_DIR})
set(stage ${PROJECT_BINARY_DIR}/zip)
# configure_file cannot give a copy Windows' line ends, nor the lines of a value it puts
# in; file(CONFIGURE) gives every line of its content them.
file(READ ${windows}/README.txt.in readme)
string(REPLACE "@KESTROLA_CONTROLS_WINDOWS_README@" "${KESTROLA_CONTROLS_WINDOWS_README}" readme "${readme}")
file(CONFIGURE OUTPUT ${stage}/Kestrola/README.txt CONTENT "${readme}" @ONLY NEWLINE_STYLE WIN32)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${windows}/README.txt.in)
file(READ ${windows}/Kestrola.cmd starter)
file(CONFIGURE OUTPUT ${stage}/Kestrola/Kestrola.cmd CONTENT "${starter}" @ONLY NEWLINE_STYLE WIN32)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${windows}/Kestrola.cmd)
set(entries Kestrola/README.txt Kestrola/Kestrola.cmd Kestrola/bin/Kestrola.exe)
foreach(file IN LISTS KESTROLA_ASSETS)
  configure_file(${PROJECT_SOURCE_DIR}/${file} ${stage}/Kestrola/${file} COPYONLY)
  list(APPEND entries Kestrola/${file})
endforeach()
list(TRANSFORM entries PREPEND ${stage}/ OUTPUT_VARIABLE staged)

if(MINGW)
  # No link time in the program's header: the same bytes on every build.
  target_link_options(Kestrola PRIVATE -Wl,--no-insert-timestamp)
endif()
add_custom_command(OUTPUT ${stage}/Kestrola/bin/Kestrola.exe
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/Kestrola/bin
                   # strip stamps the time it runs into the header, or SOURCE_DATE_EPOCH.
                   COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KESTROLA_SOURCE_DATE_EPOCH}
                           ${CMAKE_STRIP} -o ${stage}/Kestrola/bin/Kestrola.exe $<TARGET_FILE:Kestrola>
                   DEPENDS Kestrola VERBATIM)
reproducible_zip(${PROJECT_BINARY_DIR}/kestrola-windows-x86_64.zip ${stage} ENTRIES ${entries} DEPENDS ${staged})
add_custom_target(windows_zip ALL DEPENDS ${PROJECT_BINARY_DIR}/kestrola-windows-x86_64.zip)
