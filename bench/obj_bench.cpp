// OBJ reader throughput on generated files of 1, 10 and 100 MB, against two floors
// measured in the same run: a plain reader of the same subset that parses the whole file
// from memory with strtof and strtol, and reading the file's bytes alone. The reader's
// output is checked to be the very same floats as the plain reader's. Peak memory of one
// read in a child process of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "objloader.h"

using namespace vmath;

namespace {

struct Mesh {
    std::vector<vec4> vertices;
    std::vector<vec2> uvs;
    std::vector<vec3> normals;
};

// A wavy grid of n x n vertices, two triangles a cell, until the file reaches the size.
// False, with the reason said, where the file cannot be written whole.
bool generate(const std::string& path, size_t bytes)
{
    FILE* out = fopen(path.c_str(), "wx"); // a new file only, in the bench's own folder
    if (!out) {
        fprintf(stderr, "cannot create %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    int n = 2;
    while (size_t(n) * n * 150 < bytes)
        n++;
    fprintf(out, "# generated grid %d x %d\n", n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            fprintf(out, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn 0.000000 1.000000 0.000000\n", i * 0.01, 0.1 * ((i * 7 + j * 3) % 10) / 10.0,
                    j * 0.01, double(i) / n, double(j) / n);
    for (int i = 0; i + 1 < n && ftell(out) < long(bytes); i++)
        for (int j = 0; j + 1 < n; j++) {
            const int a = i * n + j + 1, b = a + 1, c = a + n, d = c + 1;
            fprintf(out, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, b, b, b, b,
                    b, b, c, c, c, d, d, d);
        }
    const bool written = !ferror(out);
    if (fclose(out) != 0 || !written) {
        fprintf(stderr, "cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}

std::string slurp(const std::string& path)
{
    std::string text;
    FILE* in = fopen(path.c_str(), "rb");
    if (!in)
        return text;
    char buffer[1 << 16];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, in)) > 0;)
        text.append(buffer, got);
    fclose(in);
    return text;
}

// The same subset, without formatted input: the floor for what the reader does.
bool plain_read(const std::string& path, Mesh& mesh)
{
    const std::string text = slurp(path);
    std::vector<vec3> v, vn;
    std::vector<vec2> vt;
    std::vector<unsigned> idx;
    const char* p = text.c_str();
    char* end;
    auto three_floats = [&](const char* from) {
        vec3 x;
        x[0] = strtof(from, &end);
        x[1] = strtof(end, &end);
        x[2] = strtof(end, &end);
        return x;
    };
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        if (p[0] == 'v' && p[1] == ' ') {
            v.push_back(three_floats(p + 2));
            p = end;
        } else if (p[0] == 'v' && p[1] == 't' && p[2] == ' ') {
            const float a = strtof(p + 3, &end), b = strtof(end, &end);
            vt.push_back(vec2(a, -b));
            p = end;
        } else if (p[0] == 'v' && p[1] == 'n' && p[2] == ' ') {
            vn.push_back(three_floats(p + 3));
            p = end;
        } else if (p[0] == 'f' && p[1] == ' ') {
            end = const_cast<char*>(p + 1);
            for (int k = 0; k < 9; k++) {
                idx.push_back(unsigned(strtol(end, &end, 10)));
                if (k % 3 != 2 && *end++ != '/')
                    return false;
            }
            p = end;
        } else {
            while (*p && *p != '\n')
                p++;
        }
    }
    for (size_t i = 0; i < idx.size(); i += 3) {
        mesh.vertices.push_back(vec4(v[idx[i] - 1], 1.0f));
        mesh.uvs.push_back(vt[idx[i + 1] - 1]);
        mesh.normals.push_back(vn[idx[i + 2] - 1]);
    }
    return true;
}

bool reader_read(const std::string& path, Mesh& mesh)
{
    QuietStdout quiet;
    return loadOBJ(path.c_str(), mesh.vertices, mesh.uvs, mesh.normals);
}

template <typename T>
bool same_floats(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Peak resident memory, in MB, of a child that does one read.
double peak_mb(int which, const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        Mesh mesh;
        if (which == 0)
            reader_read(path, mesh);
        else if (which == 1)
            plain_read(path, mesh);
        else
            slurp(path);
        _exit(0);
    }
    int status;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main()
{
    // A folder of the bench's own: fixed names in a shared one could be planted links.
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrola-bench-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        fprintf(stderr, "cannot make a folder for the bench's files at %s: %s\n", pattern.c_str(), strerror(errno));
        return 1;
    }
    const std::string dir = pattern;
    printf("OBJ reader against a plain strtof reader of the same subset and against reading the bytes\n");
    printf("%8s %12s %12s %12s %10s %10s %22s\n", "file", "reader", "plain", "bytes only", "reader/", "reader/",
           "peak MB reader/plain/");
    printf("%8s %12s %12s %12s %10s %10s %22s\n", "", "ms", "ms", "ms", "plain", "bytes", "bytes");
    for (int mb : {1, 10, 100}) {
        const std::string path = dir + "/kestrola_bench_" + std::to_string(mb) + "mb.obj";
        if (!generate(path, size_t(mb) << 20)) {
            remove(path.c_str());
            rmdir(dir.c_str());
            return 1;
        }
        std::vector<double> reader_ms, plain_ms, bytes_ms;
        const int rounds = mb >= 100 ? 3 : 7;
        bool same = true;
        for (int r = 0; r < rounds; r++) {
            Mesh a, b;
            double t = now_ms();
            const bool ok_a = reader_read(path, a);
            reader_ms.push_back(now_ms() - t);
            t = now_ms();
            const bool ok_b = plain_read(path, b);
            plain_ms.push_back(now_ms() - t);
            t = now_ms();
            const size_t size = slurp(path).size();
            bytes_ms.push_back(now_ms() - t);
            same = same && ok_a && ok_b && size > 0 && !a.vertices.empty() && same_floats(a.vertices, b.vertices) &&
                   same_floats(a.uvs, b.uvs) && same_floats(a.normals, b.normals);
        }
        if (!same) {
            fprintf(stderr, "the reader's output differs from the plain reader's on %s\n", path.c_str());
            unlink(path.c_str());
            rmdir(dir.c_str());
            return 1;
        }
        const double r = median(reader_ms), p = median(plain_ms), b = median(bytes_ms);
        printf("%6d MB %12.1f %12.1f %12.1f %10.2f %10.1f %8.0f/%.0f/%.0f\n", mb, r, p, b, r / p, r / b,
               peak_mb(0, path), peak_mb(1, path), peak_mb(2, path));
        unlink(path.c_str());
    }
    rmdir(dir.c_str());
    printf("(output of the reader and the plain reader checked equal, float for float)\n");
    return 0;
}
