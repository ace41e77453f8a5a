// Fixtures of the OBJ reader's tests: lists to load into, a load with its console lines,
// and small files in the run's own scratch directory.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objloader.h"
#include "scratch_dir.h"

using namespace vmath;

struct Lists {
    std::vector<vec4> vertices;
    std::vector<vec2> uvs;
    std::vector<vec3> normals;
};

// Everything one call leaves behind, so that a test can compare return value, console output and
// lists together. The path is kept because the first expected console line quotes it.
struct Load {
    bool ok;
    std::vector<std::string> lines;
    Lists lists;
    std::string path;
};

inline std::string fixture_path(const std::string& name)
{
    return scratch_path(name + ".obj");
}

// A final newline gives no extra empty entry, but a blank line in the middle does: "a\n\nb\n"
// becomes "a", "", "b". Empty text gives an empty vector.
inline std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lists come in by value, so a caller's prefilled lists stay as they were and the result holds
// the copy that was loaded into.
inline Load load_file(const std::string& path, Lists lists = Lists())
{
    Load result;
    result.path = path;
    result.lists = lists;
    testing::internal::CaptureStdout();
    result.ok = loadOBJ(path.c_str(), result.lists.vertices, result.lists.uvs, result.lists.normals);
    fflush(stdout);
    result.lines = split_lines(testing::internal::GetCapturedStdout());
    return result;
}

inline Load load_text(const std::string& name, const std::string& text, Lists lists = Lists())
{
    const std::string path = fixture_path(name);
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before it is read back. Binary mode keeps "\r\n" as written.
    std::ofstream(path, std::ios::binary) << text;
    return load_file(path, lists);
}

inline std::vector<std::string> loaded_lines(const std::string& path, int count)
{
    return {"Loading OBJ file " + path + "...", "Model loaded", "Vertices read: " + std::to_string(count)};
}

inline const char* const parse_failure = "File can't be read by our simple parser :-( Try exporting with other options";

inline const char* const triangle =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";

inline Lists prefilled()
{
    Lists lists;
    lists.vertices.push_back(vec4(9, 9, 9, 1));
    lists.uvs.push_back(vec2(9, 9));
    lists.normals.push_back(vec3(9, 9, 9));
    return lists;
}

// The size assertions come first because the element reads below them need one entry in each list.
// A failed assertion leaves only this helper, not the calling test.
inline void expect_untouched(const Lists& lists)
{
    ASSERT_EQ(1u, lists.vertices.size());
    ASSERT_EQ(1u, lists.uvs.size());
    ASSERT_EQ(1u, lists.normals.size());
    EXPECT_EQ(9.0f, lists.vertices[0][0]);
    EXPECT_EQ(9.0f, lists.uvs[0][0]);
    EXPECT_EQ(9.0f, lists.normals[0][0]);
}
