# Kestrola for the browser, built with emcc on WebGL 2: the same sources, with GLFW and
# GL from emscripten. The site is one folder, site/ in the build tree: the page, the
# program as .js and .wasm, and the shaders (made GLSL ES 3.00 here) and models beside
# the page; kestrola-web.zip beside it holds the same for any static host.
set(web ${CMAKE_CURRENT_LIST_DIR})
set(site ${PROJECT_BINARY_DIR}/site)

option(KESTROLA_CLOSURE "Minify the page's JavaScript with the Closure Compiler (KESTROLA_CLOSURE_COMPILER)" OFF)
set(KESTROLA_CLOSURE_COMPILER "" CACHE FILEPATH "The Closure Compiler that emcc runs (google-closure-compiler from npm)")

# Small: optimised for size throughout, the small allocator, no exceptions or RTTI (the
# program uses neither), and only the runtime the program and its page use.
set(web_size_options -Oz -flto -fno-exceptions -fno-rtti)
set(web_link_options ${web_size_options}
    -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sASYNCIFY "-sASYNCIFY_IMPORTS=['glfwSwapBuffers']" -sASYNCIFY_IGNORE_INDIRECT=1
    -sMALLOC=emmalloc -sTEXTDECODER=2 -sDYNAMIC_EXECUTION=0 -sJS_MATH=1 -sSUPPORT_LONGJMP=0 -sWASM_BIGINT=1 -sFILESYSTEM=0
    -sGL_TRACK_ERRORS=0 -sGL_POOL_TEMP_BUFFERS=0 -sGL_EXTENSIONS_IN_PREFIXED_FORMAT=0
    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0 -sGL_SUPPORT_SIMPLE_ENABLE_EXTENSIONS=0
    -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0
    "-sINCOMING_MODULE_JS_API=['canvas','print','printErr','onExit','onAbort','preRun','noInitialRun','onRuntimeInitialized','locateFile','instantiateWasm']"
    -sEXIT_RUNTIME=1 "-sEXPORTED_RUNTIME_METHODS=['ccall']" -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
    --js-library ${web}/library.js --pre-js ${PROJECT_BINARY_DIR}/pre.js)
# Leaves errno's strings out of 3.1.6's runtime; later versions deprecate the setting.
if(EMSCRIPTEN_VERSION VERSION_LESS 3.1.52)
  list(APPEND web_link_options -sSUPPORT_ERRNO=0)
endif()
# The page's loader fetches what the program reads: the build's list of it.
list(TRANSFORM KESTROLA_ASSETS PREPEND "'" OUTPUT_VARIABLE quoted)
list(TRANSFORM quoted APPEND "'")
list(JOIN quoted ", " KESTROLA_ASSETS_JS)
configure_file(${web}/pre.js ${PROJECT_BINARY_DIR}/pre.js @ONLY)
# What LOCK's package-lock.json pins, installed with npm ci into DEST by the scripts' own
# installer (bounded: one for every lock file); WHY is empty where it was, else says why not.
function(npm_locked lock dest why)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/npm-locked.sh ${lock} ${dest}
                  RESULT_VARIABLE installed ERROR_VARIABLE said)
  string(STRIP "${said}" said)
  if(installed EQUAL 0)
    set(said "")
  elseif(NOT said)
    set(said "npm-locked.sh: ${installed}")
  endif()
  set(${why} "${said}" PARENT_SCOPE)
endfunction()

if(KESTROLA_CLOSURE AND NOT KESTROLA_CLOSURE_COMPILER)
  # The one packaging/web/closure's lock pins, as scripts/web.sh installs it.
  if(NOT EMSCRIPTEN_VERSION VERSION_EQUAL 3.1.6)
    message(FATAL_ERROR "No Closure Compiler release is pinned for emscripten ${EMSCRIPTEN_VERSION}: "
                        "configure with -DKESTROLA_CLOSURE=OFF")
  endif()
  set(closure ${PROJECT_BINARY_DIR}/closure)
  npm_locked(${web}/closure ${closure} why)
  if(NOT why STREQUAL "" OR NOT EXISTS ${closure}/node_modules/.bin/google-closure-compiler)
    message(FATAL_ERROR "The Closure Compiler could not be installed with npm ci (packaging/web/closure: ${why}): "
                        "configure with -DKESTROLA_CLOSURE=OFF to build the page without it, or use scripts/web.sh")
  endif()
  set(KESTROLA_CLOSURE_COMPILER ${closure}/node_modules/.bin/google-closure-compiler CACHE FILEPATH "" FORCE)
endif()
# The page's own files minified by the minifiers packaging/web/minify's lock pins,
# installed with npm ci into the build tree (KESTROLA_NPM=0, or no npm: left as written).
option(KESTROLA_MINIFY "Minify the page's own files (packaging/web/minify)" ON)
set(minify_command)
if(KESTROLA_MINIFY AND NOT "$ENV{KESTROLA_NPM}" STREQUAL "0")
  find_program(KESTROLA_NODE NAMES node nodejs NO_CMAKE_FIND_ROOT_PATH)
  npm_locked(${web}/minify ${PROJECT_BINARY_DIR}/minify why)
  if(why STREQUAL "" AND KESTROLA_NODE)
    set(minify_command ${KESTROLA_NODE} ${PROJECT_BINARY_DIR}/minify/node_modules)
  else()
    message(WARNING "The page's files are left unminified (packaging/web/minify: ${why})")
  endif()
endif()

# emcc's JavaScript optimiser runs under node with acorn, which Debian keeps where its own
# node modules live, off node's default path: the link is given it, so that the build
# needs no variable of a script's.
find_path(KESTROLA_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/node_modules
          /usr/local/lib/node_modules NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(link_environment)
if(KESTROLA_NODE_MODULES)
  list(APPEND link_environment NODE_PATH=${KESTROLA_NODE_MODULES})
endif()
if(KESTROLA_CLOSURE)
  # Emscripten's GLFW names a dynCall it never defines; the name is never called.
  list(APPEND web_link_options --closure 1 --closure-args=--jscomp_off=undefinedVars)
  if(KESTROLA_CLOSURE_COMPILER)
    # emcc takes its Closure Compiler from the environment.
    list(APPEND link_environment EM_CLOSURE_COMPILER=${KESTROLA_CLOSURE_COMPILER})
  endif()
endif()
if(link_environment)
  list(JOIN link_environment " " link_environment)
  set_property(DIRECTORY PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env ${link_environment}")
endif()

add_executable(Kestrola Kestrola.cpp utils.cpp objloader.cpp ${web}/scene_state.cpp)
target_include_directories(Kestrola PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(Kestrola PRIVATE ${floor_definitions})
target_compile_options(Kestrola PRIVATE ${web_size_options})
target_link_options(Kestrola PRIVATE ${web_link_options})
set_target_properties(Kestrola PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site}
                      LINK_DEPENDS "${web}/library.js;${PROJECT_BINARY_DIR}/pre.js")

# A program that opens the same window and only clears it, for timing the page's start.
add_executable(kestrola_empty EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/web_empty.cpp)
target_compile_options(kestrola_empty PRIVATE ${web_size_options})
target_link_options(kestrola_empty PRIVATE ${web_link_options})
set_target_properties(kestrola_empty PROPERTIES SUFFIX .js OUTPUT_NAME Kestrola
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/empty-site)

set(site_files)
# The shaders made GLSL ES 3.00, the models as they are.
foreach(asset IN LISTS KESTROLA_ASSETS)
  if(asset MATCHES "\\.(vert|frag)$")
    set(stage vertex)
    if(asset MATCHES "frag$")
      set(stage fragment)
    endif()
    add_custom_command(OUTPUT ${site}/${asset}
                       COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${asset} -DOUT=${site}/${asset}
                               -DSTAGE=${stage} -P ${web}/web_shader.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/${asset} ${web}/web_shader.cmake)
  else()
    configure_file(${PROJECT_SOURCE_DIR}/${asset} ${site}/${asset} COPYONLY)
  endif()
  list(APPEND site_files ${site}/${asset})
endforeach()
# The page's icon is the desktop's, at 32 pixels (tools/make_icon.py).
configure_file(${web}/kestrola.png ${site}/kestrola.png COPYONLY)
list(APPEND site_files ${site}/kestrola.png)
# The page and its script name the program's files by their content's hash.
add_custom_command(OUTPUT ${site}/index.html ${site}/page.js ${site}/page.css
                   COMMAND ${CMAKE_COMMAND} -E copy ${web}/page.css ${site}/page.css
                   COMMAND ${Python3_EXECUTABLE} ${web}/stamp_site.py ${web} ${site} ${minify_command}
                   DEPENDS ${web}/stamp_site.py ${web}/minify.js ${web}/minify/package-lock.json
                           ${web}/index.html ${web}/page.js ${web}/page.css ${site}/kestrola.png
                           ${PROJECT_SOURCE_DIR}/packaging/controls.py ${PROJECT_SOURCE_DIR}/packaging/controls.tsv
                           Kestrola $<TARGET_FILE:Kestrola> VERBATIM)
list(APPEND site_files ${site}/index.html ${site}/page.js ${site}/page.css)
set(site_entries index.html page.js page.css Kestrola.js Kestrola.wasm kestrola.png ${KESTROLA_ASSETS})
add_custom_target(web_site ALL DEPENDS ${site_files})
# The site holds what this build puts there and nothing else: a file an older build left
# (a model since dropped, say) goes.
add_custom_command(TARGET web_site POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -DSITE=${site} "-DKEEP=${site_entries}" -P ${web}/prune_site.cmake
                   VERBATIM)
reproducible_zip(${PROJECT_BINARY_DIR}/kestrola-web.zip ${site} ENTRIES ${site_entries}
                 DEPENDS Kestrola web_site ${site_files})
add_custom_target(web_zip ALL DEPENDS ${PROJECT_BINARY_DIR}/kestrola-web.zip)

set(KESTROLA_WEB_ENGINES "chromium;firefox;webkit" CACHE STRING "The browser engines the site is tested in")
if(KESTROLA_TESTS)
  # The site in each engine: web in Chromium (every test), web_firefox and web_webkit in
  # the others (what every engine must do). Debian's python3-websocket and pytest belong
  # to Debian's own Python, so that one is taken where it is.
  enable_testing()
  # The accessibility checkers the tests run inside the page, as tests/axe's lock pins
  # them, beside the build (KESTROLA_NPM=0: put there already, or the tests say they lack them).
  if(NOT "$ENV{KESTROLA_NPM}" STREQUAL "0")
    npm_locked(${PROJECT_SOURCE_DIR}/tests/axe ${PROJECT_BINARY_DIR}/axe why)
    if(NOT why STREQUAL "")
      message(WARNING "The page's checkers could not be installed (tests/axe: ${why}): the web tests will fail")
    endif()
  endif()
  find_program(KESTROLA_WEB_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(KESTROLA_WEB_PYTHON python3)
  # The page as the release makes it, small, is held to its download's budget: 52 KB gzipped.
  set(budget)
  if(KESTROLA_CLOSURE AND minify_command)
    set(budget --download-budget 52000)
  endif()
  foreach(engine IN LISTS KESTROLA_WEB_ENGINES)
    set(name web_${engine})
    if(engine STREQUAL "chromium")
      set(name web)
    endif()
    add_test(NAME ${name} COMMAND ${KESTROLA_WEB_PYTHON} -m pytest -p no:cacheprovider -v -rfE
             ${PROJECT_SOURCE_DIR}/tests/web_test.py --binary ${site} --zip ${PROJECT_BINARY_DIR}/kestrola-web.zip
             --axe ${PROJECT_BINARY_DIR}/axe/node_modules/axe-core/axe.min.js --engine ${engine} ${budget})
    set_tests_properties(${name} PROPERTIES LABELS web TIMEOUT 1200 ENVIRONMENT KESTROLA_WHOLE_SUITE=1)
  endforeach()
  # scripts/web.sh itself, serving this tree's site.
  add_test(NAME web_serve COMMAND ${KESTROLA_WEB_PYTHON} -m pytest -p no:cacheprovider -v -rfE
           ${PROJECT_SOURCE_DIR}/tests/serve_test.py --build-dir ${PROJECT_BINARY_DIR})
  set_tests_properties(web_serve PROPERTIES LABELS web TIMEOUT 600 ENVIRONMENT KESTROLA_WHOLE_SUITE=1)
  # The page under a real screen reader: Orca with Chromium, on Debian 12 (a root without
  # the desktop's accessibility stack sets this off).
  option(KESTROLA_WEB_SCREEN_READER "Test the site under Orca" ON)
  if(KESTROLA_WEB_SCREEN_READER)
    add_test(NAME web_screen_reader COMMAND ${KESTROLA_WEB_PYTHON} -m pytest -p no:cacheprovider -v -rfE
             ${PROJECT_SOURCE_DIR}/tests/screen_reader_test.py --binary ${site})
    set_tests_properties(web_screen_reader PROPERTIES LABELS web TIMEOUT 600 ENVIRONMENT KESTROLA_WHOLE_SUITE=1)
  endif()
endif()
