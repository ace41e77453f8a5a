# The desktop's share of an install (menu entry, icons, AppStream metainfo, manual page,
# package documents) and the .deb that CPack makes of it all.
string(TIMESTAMP KESTROLA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KESTROLA_RELEASE_DATE_RFC2822 "%a, %d %b %Y 00:00:00 +0000" UTC)
set(KESTROLA_MAINTAINER "Kestrola developers <maintainers@users.noreply.c-seed-7176aeeb.example>")
set(KESTROLA_PROGRAM ${CMAKE_INSTALL_PREFIX}/${KESTROLA_PROGRAM_DIR}/Kestrola)
set(KESTROLA_DATA_DIR_FULL ${CMAKE_INSTALL_PREFIX}/${KESTROLA_DATA_DIR})

set(linux ${CMAKE_CURRENT_LIST_DIR})
configure_file(${linux}/kestrola.6.in kestrola.6 @ONLY)
configure_file(${linux}/org.kestrola.Kestrola.metainfo.xml.in org.kestrola.Kestrola.metainfo.xml @ONLY)
configure_file(${linux}/changelog.in changelog @ONLY)

# Debian wants manual pages and changelogs compressed, reproducibly (-n: no name or time).
find_program(GZIP gzip REQUIRED)
foreach(doc kestrola.6 changelog)
  add_custom_command(OUTPUT ${doc}.gz
                     COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_BINARY_DIR}/${doc} > ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${doc} VERBATIM)
endforeach()
add_custom_target(kestrola_docs ALL DEPENDS kestrola.6.gz changelog.gz)

install(FILES ${linux}/kestrola.desktop DESTINATION share/applications)
foreach(size 48 64 128 256)
  install(FILES ${linux}/icons/${size}x${size}/kestrola.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.kestrola.Kestrola.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrola.6.gz DESTINATION share/man/man6)
install(FILES ${linux}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION share/doc/kestrola)

# The package's description is the README's opening paragraph.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REGEX MATCH "\n\n([^\n]+\n)+" opening "${readme}")
string(STRIP "${opening}" opening)
string(REPLACE ";" "<semicolon>" opening "${opening}")
string(REGEX REPLACE "[ \n]+" ";" words "${opening}")
set(opening "")
set(line "")
foreach(word IN LISTS words) # Debian wants lines of at most 80 characters
  string(LENGTH "${line} ${word}" length)
  if(line AND length GREATER 79)
    string(APPEND opening "${line}\n")
    set(line "${word}")
  elseif(line)
    string(APPEND line " ${word}")
  else()
    set(line "${word}")
  endif()
endforeach()
string(APPEND opening "${line}")
string(REPLACE "<semicolon>" ";" opening "${opening}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrola)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KESTROLA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "steam locomotive on a track, to orbit around and set running")
set(CPACK_PACKAGE_DESCRIPTION "${opening}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
