# Makes a WebGL 2 copy of a desktop shader: GLSL ES 3.00 in place of the #version line,
# and a float precision in the fragment stage, which ES requires there.
#   cmake -DIN=color_mesh.frag -DOUT=site/color_mesh.frag -DSTAGE=fragment -P web_shader.cmake
file(READ ${IN} source)
string(REGEX MATCH "^#version [^\n]*\n" version_line "${source}")
if(NOT version_line)
  message(FATAL_ERROR "${IN} does not start with a #version line")
endif()
string(LENGTH "${version_line}" skip)
string(SUBSTRING "${source}" ${skip} -1 body)
set(header "#version 300 es\n")
if(STAGE STREQUAL "fragment")
  string(APPEND header "precision highp float;\n")
endif()
file(WRITE ${OUT} "${header}${body}")
