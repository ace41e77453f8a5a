// libFuzzer target for the OBJ reader. The reader prints progress on standard output
// and reads a character from standard input when a file is missing; here standard
// output goes to /dev/null and standard input is /dev/null, so the target is quiet and
// never waits. Each input becomes the content of an in-memory file.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "objloader.h"

using namespace vmath;

namespace {

int file_fd = -1;
char file_path[64];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    file_fd = memfd_create("obj", 0);
    if (file_fd < 0)
        abort();
    snprintf(file_path, sizeof file_path, "/proc/self/fd/%d", file_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(file_fd, 0) != 0 || pwrite(file_fd, data, size, 0) != static_cast<ssize_t>(size))
        abort();

    // Lists that already hold an entry: a failed read must leave them exactly so.
    std::vector<vec4> vertices(1, vec4(7, 7, 7, 1));
    std::vector<vec2> uvs(1, vec2(7, 7));
    std::vector<vec3> normals(1, vec3(7, 7, 7));
    const bool ok = loadOBJ(file_path, vertices, uvs, normals);

    const size_t added = vertices.size() - 1;
    if (!ok && (added != 0 || uvs.size() != 1 || normals.size() != 1))
        abort();
    if (ok && (added % 3 != 0 || uvs.size() - 1 != added || normals.size() - 1 != added))
        abort();
    if (vertices[0][0] != 7.0f || uvs[0][1] != 7.0f || normals[0][2] != 7.0f)
        abort();
    for (const vec4& v : vertices)
        if (v[3] != 1.0f)
            abort();
    return 0;
}
