# Kestrola for the browser, built with emcc on WebGL 2: the same sources, with GLFW and
# GL from emscripten. The site is one folder (KESTROLA_SITE_DIR): the page, the program
# as .js and .wasm, and the shaders (made GLSL ES 3.00 here) and models beside the page.
set(KESTROLA_SITE_DIR ${PROJECT_SOURCE_DIR}/build-web CACHE PATH "Where the web build writes the site")
set(web ${CMAKE_CURRENT_LIST_DIR})
set(site ${KESTROLA_SITE_DIR})

option(KESTROLA_CLOSURE "Minify the page's JavaScript with the Closure Compiler (EM_CLOSURE_COMPILER)" OFF)

# Small: optimised for size throughout, the small allocator, no exceptions or RTTI (the
# program uses neither), and only the runtime the program and its page use.
set(web_size_options -Oz -flto -fno-exceptions -fno-rtti)
set(web_link_options ${web_size_options}
    -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sASYNCIFY "-sASYNCIFY_IMPORTS=['glfwSwapBuffers']" -sASYNCIFY_IGNORE_INDIRECT=1
    -sMALLOC=emmalloc -sTEXTDECODER=2 -sDYNAMIC_EXECUTION=0
    -sGL_TRACK_ERRORS=0 -sGL_POOL_TEMP_BUFFERS=0
    "-sINCOMING_MODULE_JS_API=['canvas','print','printErr','onExit','onAbort','preRun','stdin','noInitialRun','onRuntimeInitialized']"
    -sEXIT_RUNTIME=1 "-sEXPORTED_RUNTIME_METHODS=['ccall']" -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1
    --js-library ${web}/library.js --pre-js ${web}/pre.js)
# Leaves errno's strings out of 3.1.6's runtime; later versions deprecate the setting.
if(EMSCRIPTEN_VERSION VERSION_LESS 3.1.52)
  list(APPEND web_link_options -sSUPPORT_ERRNO=0)
endif()
if(KESTROLA_CLOSURE)
  # Emscripten's GLFW names a dynCall it never defines; the name is never called.
  list(APPEND web_link_options --closure 1 --closure-args=--jscomp_off=undefinedVars)
endif()

add_executable(Kestrola Kestrola.cpp utils.cpp objloader.cpp)
target_include_directories(Kestrola PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(Kestrola PRIVATE ${floor_definitions})
target_compile_options(Kestrola PRIVATE ${web_size_options})
target_link_options(Kestrola PRIVATE ${web_link_options})
set_target_properties(Kestrola PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site}
                      LINK_DEPENDS "${web}/library.js;${web}/pre.js")

# A program that opens the same window and only clears it, for timing the page's start.
add_executable(kestrola_empty EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/web_empty.cpp)
target_compile_options(kestrola_empty PRIVATE ${web_size_options})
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
