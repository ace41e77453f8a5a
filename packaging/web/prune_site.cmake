# Removes from the site every file the build does not put there, and then every folder left
# empty: what an older build left behind.
#   cmake -DSITE=site "-DKEEP=index.html;models/cube.obj;..." -P prune_site.cmake
cmake_policy(VERSION 3.20)
file(GLOB_RECURSE found RELATIVE ${SITE} LIST_DIRECTORIES false ${SITE}/*)
foreach(name IN LISTS found)
  if(NOT name IN_LIST KEEP)
    message(STATUS "site/${name}: left by an older build, removed")
    file(REMOVE ${SITE}/${name})
  endif()
endforeach()
file(GLOB_RECURSE folders RELATIVE ${SITE} LIST_DIRECTORIES true ${SITE}/*)
list(SORT folders ORDER DESCENDING)  # the deepest first
foreach(name IN LISTS folders)
  if(IS_DIRECTORY ${SITE}/${name})
    file(GLOB inside ${SITE}/${name}/*)
    if(NOT inside)
      file(REMOVE_RECURSE ${SITE}/${name})
    endif()
  endif()
endforeach()
