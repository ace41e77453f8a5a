# Kestrola for the browser, built with emcc on WebGL 2: the same sources, with GLFW and
# GL from emscripten. The site is one folder (KESTROLA_SITE_DIR): the page, the program
# as .js and .wasm, and the shaders (made GLSL ES 3.00 here) and models beside the page.
set(KESTROLA_SITE_DIR ${PROJECT_SOURCE_DIR}/build-web CACHE PATH "Where the web build writes the site")
set(web ${CMAKE_CURRENT_LIST_DIR})
set(site ${KESTROLA_SITE_DIR})

set(web_link_options
    -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3
    -sASYNCIFY "-sASYNCIFY_IMPORTS=['glfwSwapBuffers']"
    -sEXIT_RUNTIME=1 "-sEXPORTED_RUNTIME_METHODS=['ccall']" -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1
    --js-library ${web}/library.js --pre-js ${web}/pre.js)

add_executable(Kestrola Kestrola.cpp utils.cpp objloader.cpp)
target_include_directories(Kestrola PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(Kestrola PRIVATE ${floor_definitions})
target_link_options(Kestrola PRIVATE ${web_link_options})
set_target_properties(Kestrola PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site}
                      LINK_DEPENDS "${web}/library.js;${web}/pre.js")

# A program that opens the same window and only clears it, for timing the page's start.
add_executable(kestrola_empty EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/web_empty.cpp)
target_link_options(kestrola_empty PRIVATE ${web_link_options})
set_target_properties(kestrola_empty PROPERTIES SUFFIX .js OUTPUT_NAME Kestrola
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/empty-site)

set(site_files ${site}/index.html)
configure_file(${web}/index.html ${site}/index.html COPYONLY)
foreach(shader vert frag)
  set(stage vertex)
  if(shader STREQUAL "frag")
    set(stage fragment)
  endif()
  add_custom_command(OUTPUT ${site}/color_mesh.${shader}
                     COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/color_mesh.${shader}
                             -DOUT=${site}/color_mesh.${shader} -DSTAGE=${stage} -P ${web}/web_shader.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/color_mesh.${shader} ${web}/web_shader.cmake)
  list(APPEND site_files ${site}/color_mesh.${shader})
endforeach()
foreach(model cube cone cylinder torus)
  configure_file(${PROJECT_SOURCE_DIR}/models/${model}.obj ${site}/models/${model}.obj COPYONLY)
endforeach()
add_custom_target(web_site ALL DEPENDS ${site_files})
