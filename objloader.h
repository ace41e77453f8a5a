#ifndef OBJLOADER_H
#define OBJLOADER_H

#include <vector>

#include "vmath.h"

// Reads a triangle mesh in a small OBJ subset ("v", "vt", "vn" and "f" with
// position/texture/normal indices) into one entry per face corner, appended to the
// three lists. Progress and failures go to standard output. On false the lists are
// exactly as they were.
bool loadOBJ(const char* path,
             std::vector<vmath::vec4>& out_vertices,
             std::vector<vmath::vec2>& out_uvs,
             std::vector<vmath::vec3>& out_normals);

#endif
