#include "objloader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace vmath;

namespace {

// Indices are 1-based and resolved only after the whole file is read; one outside its
// list would read past it, so the file is refused before anything is appended.
bool indices_in_range(const std::vector<uint32_t>& indices, size_t defined,
                      const char* what, const char* plural)
{
    for (size_t i = 0; i < indices.size(); i++) {
        const uint32_t index = indices[i];
        if (index >= 1 && index <= defined)
            continue;
        // As written in the file: a negative (relative) index was stored as a large unsigned value.
        const long long written = static_cast<int32_t>(index);
        if (defined == 0)
            printf("Face %zu uses %s index %lld, but the file defines no %s\n",
                   i / 3 + 1, what, written, plural);
        else
            printf("Face %zu uses %s index %lld, but %s indices run from 1 to %zu\n",
                   i / 3 + 1, what, written, what, defined);
        return false;
    }
    return true;
}

} // namespace

bool loadOBJ(const char* path,
             std::vector<vec4>& out_vertices,
             std::vector<vec2>& out_uvs,
             std::vector<vec3>& out_normals)
{
    printf("Loading OBJ file %s...\n", path);

    std::vector<uint32_t> vertexIndices, uvIndices, normalIndices;
    std::vector<vec3> temp_vertices;
    std::vector<vec2> temp_uvs;
    std::vector<vec3> temp_normals;

    FILE* file = fopen(path, "r");
    if (file == NULL) {
        printf("Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details\n");
        fflush(stdout);
        getchar();
        return false;
    }

    for (;;) {
        // A longer word is read in pieces of 127. Its first piece is no keyword, so the
        // rest of its line, the other pieces among it, is dropped below.
        char lineHeader[128];
        if (fscanf(file, "%127s", lineHeader) == EOF)
            break;

        // Components that a short statement does not supply are 0.
        if (strcmp(lineHeader, "v") == 0) {
            vec3 vertex(0.0f);
            (void)fscanf(file, "%f %f %f\n", &vertex[0], &vertex[1], &vertex[2]);
            temp_vertices.push_back(vertex);
        } else if (strcmp(lineHeader, "vt") == 0) {
            float u = 0.0f, v = 0.0f;
            (void)fscanf(file, "%f %f\n", &u, &v);
            temp_uvs.push_back(vec2(u, -v));
        } else if (strcmp(lineHeader, "vn") == 0) {
            vec3 normal(0.0f);
            (void)fscanf(file, "%f %f %f\n", &normal[0], &normal[1], &normal[2]);
            temp_normals.push_back(normal);
        } else if (strcmp(lineHeader, "f") == 0) {
            int vertexIndex[3], uvIndex[3], normalIndex[3];
            const int matches = fscanf(file, "%d/%d/%d %d/%d/%d %d/%d/%d\n",
                                       &vertexIndex[0], &uvIndex[0], &normalIndex[0],
                                       &vertexIndex[1], &uvIndex[1], &normalIndex[1],
                                       &vertexIndex[2], &uvIndex[2], &normalIndex[2]);
            if (matches != 9) {
                printf("File can't be read by our simple parser :-( Try exporting with other options\n");
                fclose(file);
                return false;
            }
            for (int c = 0; c < 3; c++) {
                vertexIndices.push_back(static_cast<uint32_t>(vertexIndex[c]));
                uvIndices.push_back(static_cast<uint32_t>(uvIndex[c]));
                normalIndices.push_back(static_cast<uint32_t>(normalIndex[c]));
            }
        } else {
            // The rest of the line is dropped whole, however long: read into a buffer of
            // any size, a piece past its end would be taken for a statement of its own.
            int c;
            while ((c = getc(file)) != '\n' && c != EOF) {
            }
            if (c == EOF)
                break;
        }
    }

    // A read error (a directory, a failing device) is not the end of a good file.
    if (ferror(file)) {
        printf("Error reading the file: %s\n", strerror(errno));
        fclose(file);
        return false;
    }

    if (!indices_in_range(vertexIndices, temp_vertices.size(), "vertex", "vertices") ||
        !indices_in_range(uvIndices, temp_uvs.size(), "texture coordinate", "texture coordinates") ||
        !indices_in_range(normalIndices, temp_normals.size(), "normal", "normals")) {
        fclose(file);
        return false;
    }

    out_vertices.reserve(out_vertices.size() + vertexIndices.size());
    out_uvs.reserve(out_uvs.size() + uvIndices.size());
    out_normals.reserve(out_normals.size() + normalIndices.size());
    for (size_t i = 0; i < vertexIndices.size(); i++) {
        const vec3& vertex = temp_vertices[vertexIndices[i] - 1];
        out_vertices.push_back(vec4(vertex, 1.0f));
        out_uvs.push_back(temp_uvs[uvIndices[i] - 1]);
        out_normals.push_back(temp_normals[normalIndices[i] - 1]);
    }

    printf("Model loaded\n");
    printf("Vertices read: %d\n", static_cast<int>(out_vertices.size()));
    fclose(file);
    return true;
}
