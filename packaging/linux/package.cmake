# The desktop's share of an install (menu entry, icons, AppStream metainfo, manual page,
# package documents) and the .deb that CPack makes of it all, in the build tree; every
# date in them is the newest release's (packaging/releases.cmake).
set(KESTROLA_PROGRAM ${CMAKE_INSTALL_PREFIX}/${KESTROLA_PROGRAM_DIR}/Kestrola)
set(KESTROLA_DATA_DIR_FULL ${CMAKE_INSTALL_PREFIX}/${KESTROLA_DATA_DIR})

set(linux ${CMAKE_CURRENT_LIST_DIR})
# The manual's list of the models, from the build's list: cube.obj ", " cone.obj " and " torus.obj
set(models "")
foreach(asset IN LISTS KESTROLA_ASSETS)
  if(asset MATCHES "^models/(.*)$")
    list(APPEND models ${CMAKE_MATCH_1})
  endif()
endforeach()
list(POP_BACK models last)
list(JOIN models " \", \" " KESTROLA_MODELS_MAN)
if(KESTROLA_MODELS_MAN)
  string(APPEND KESTROLA_MODELS_MAN " \" and \" ")
endif()
string(APPEND KESTROLA_MODELS_MAN ${last})
configure_file(${linux}/kestrola.6.in kestrola.6 @ONLY)
configure_file(${linux}/org.kestrola.kestrola.metainfo.xml.in org.kestrola.kestrola.metainfo.xml @ONLY)
configure_file(${linux}/changelog changelog COPYONLY)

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
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.kestrola.kestrola.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrola.6.gz DESTINATION share/man/man6)
install(FILES ${linux}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION share/doc/kestrola)

# The package's description, its words in a file of their own (the README opens with
# the same), wrapped as Debian wants: lines of at most 80 characters.
file(READ ${linux}/description.txt description)
string(STRIP "${description}" description)
string(REPLACE ";" "<semicolon>" description "${description}")
string(REGEX REPLACE "[ \n]+" ";" words "${description}")
set(description "")
set(line "")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line AND length GREATER 79)
    string(APPEND description "${line}\n")
    set(line "${word}")
  elseif(line)
    string(APPEND line " ${word}")
  else()
    set(line "${word}")
  endif()
endforeach()
string(APPEND description "${line}")
string(REPLACE "<semicolon>" ";" description "${description}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrola)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KESTROLA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "steam locomotive on a track, to orbit around and set running")
set(CPACK_PACKAGE_DESCRIPTION "${description}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KESTROLA_DEB_ARCHITECTURE) # a cross-build's toolchain file names its Debian architecture
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTROLA_DEB_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# CPack dates every member of the .deb SOURCE_DATE_EPOCH, which it reads when it runs.
file(WRITE ${PROJECT_BINARY_DIR}/cpack_epoch.cmake
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${KESTROLA_SOURCE_DATE_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_epoch.cmake)
include(CPack)
