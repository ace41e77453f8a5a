// The program's own code in a real OpenGL context: shader loading, meshes, the key
// handler, the animation step and frames drawn by display().
#ifdef __linux__ // inotify shows which files a call opened
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Kestrola.h"
#include "scratch_dir.h"
#include "utils.h"

using namespace vmath;

namespace {

// Set once by ContextEnvironment before the first test and shared by all of them. The GL calls in
// the tests rely on the context that came with this window being current on the test thread.
GLFWwindow* window = nullptr;

// The scene state as the program starts with it, taken before any test changes it.
struct StartState {
    // SetUp fills this struct by position, so the order of the fields here must stay the order of
    // the globals in that list.
    GLfloat azimuth, elevation, radius;
    GLdouble speed;
    GLint train_dir;
    int proj;
    GLboolean animate;
    vec3 train_pos;
} start;
// Copied by start_scene() straight after init_scene(), because the key tests move the program's
// eye afterwards.
vec3 start_eye; // the eye that start-up placed

// GoogleTest runs SetUp once before the first test and TearDown once after the last, so the tests
// share one window, one context and the program's globals. Each test therefore has to put back
// what it changes or set what it needs.
class ContextEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The snapshot comes before the window is made, so it holds the values the globals were
        // initialised with.
        start = {azimuth, elevation, radius, speed, train_dir, proj, animate, train_pos};
        window = CreateWindow("Kestrola");
        // A fatal failure in a global environment's SetUp makes GoogleTest skip the tests, so none
        // of them runs without a context.
        ASSERT_NE(nullptr, window) << "no OpenGL window; is DISPLAY set to a running X server?";
        ASSERT_TRUE(HasRequiredOpenGL());
    }
    void TearDown() override { glfwTerminate(); }
};

// Registration has to happen before RUN_ALL_TESTS(), which the initialiser of a namespace-scope
// variable achieves. GoogleTest takes ownership of the object and deletes it, so it must not be
// deleted here.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ContextEnvironment);

// start_scene() changes the working directory, so this has to be an absolute path: a relative one
// would point elsewhere in the tests that run after it.
const std::string repo = KESTROLA_SOURCE_DIR;

std::string temp_path(const std::string& name) { return scratch_path(name); }

// Writes the bytes as given, without newline translation, and returns the path. A second call with
// the same name replaces the content, which the link test below uses for its cases.
std::string write_file(const std::string& name, const std::string& content)
{
    const std::string path = temp_path(name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone reads it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A file that cannot be opened gives an empty string and no error, so callers that need the
// content check for that.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shader objects alive in the context and not flagged for deletion, whatever made them.
int live_shaders()
{
    int n = 0;
    // GL has no call that lists its objects, so the names are probed one by one. Shaders and
    // programs share one set of names, and glIsShader is false for a program or an unused name
    // without raising an error. An object named 4096 or above would not be counted.
    for (GLuint name = 1; name < 4096; name++) {
        if (!glIsShader(name))
            continue;
        GLint flagged = GL_FALSE;
        // A deleted shader that is still attached to a program keeps its name until the program
        // goes. It counts as released here because it will disappear with that program.
        glGetShaderiv(name, GL_DELETE_STATUS, &flagged);
        n += flagged ? 0 : 1;
    }
    return n;
}

// Counts programs by the same probing of names, but without looking at the deletion flag: a
// program deleted while it is in use still counts until another one replaces it.
int live_programs()
{
    int n = 0;
    for (GLuint name = 1; name < 4096; name++)
        n += glIsProgram(name) ? 1 : 0;
    return n;
}

// Owns the two paths that its entries point into. A copy's entries would still point at the
// strings of the object it was copied from, so pass it by reference and keep it alive for as long
// as the entries are used.
struct ShaderList {
    ShaderInfo entries[3];
    ShaderList(const std::string& vert, const std::string& frag)
        : vert_path(vert), frag_path(frag)
    {
        // The strings are already built when the constructor body runs, although they are declared
        // after the entries, so these pointers are valid.
        entries[0] = {GL_VERTEX_SHADER, vert_path.c_str(), 0};
        entries[1] = {GL_FRAGMENT_SHADER, frag_path.c_str(), 0};
        // LoadShaders gets a bare pointer and no length; this GL_NONE entry marks the end of the
        // list.
        entries[2] = {GL_NONE, nullptr, 0};
    }
    std::string vert_path, frag_path;
};

// Counts the live shaders and programs before each test, so that a test compares against its own
// starting point. The scene's program may or may not exist by then, depending on which tests ran
// earlier.
class Shaders : public testing::Test {
protected:
    void SetUp() override
    {
        vert = read_file(repo + "/color_mesh.vert");
        frag = read_file(repo + "/color_mesh.frag");
        ASSERT_FALSE(vert.empty());
        shaders_before = live_shaders();
        programs_before = live_programs();
    }

    // LoadShaders may write shader names into the entries it is given. After success as well as
    // failure they must read 0, so that no caller is left holding the name of a deleted shader.
    void expect_fields_zero(const ShaderList& list)
    {
        EXPECT_EQ(0u, list.entries[0].shader);
        EXPECT_EQ(0u, list.entries[1].shader);
    }

    std::string vert, frag;
    int shaders_before = 0, programs_before = 0;
};

TEST_F(Shaders, BothSourcesLinkIntoAProgramOfferingTheFiveInputs)
{
    ShaderList list(repo + "/color_mesh.vert", repo + "/color_mesh.frag");
    GLuint program = LoadShaders(list.entries);
    ASSERT_NE(0u, program);
    expect_fields_zero(list);
    // A location of -1 means that the name is missing from the linked program, either undeclared
    // or dropped by the linker as unused. Every valid location is 0 or more.
    EXPECT_GE(glGetAttribLocation(program, "vPosition"), 0);
    for (const char* name : {"vColor", "model_matrix", "proj_matrix", "camera_matrix"})
        EXPECT_GE(glGetUniformLocation(program, name), 0) << name;
    // A shader that was attached but not flagged for deletion would survive this call and raise
    // the count checked next.
    glDeleteProgram(program);
    EXPECT_EQ(shaders_before, live_shaders()) << "shaders outlived their program";
}

// Here the vertex source is good and the second one is missing, so the failure comes with one
// stage already available. The counts show that nothing made up to that point stays behind.
TEST_F(Shaders, MissingFragmentSourceDeletesBothShaders)
{
    ShaderList list(repo + "/color_mesh.vert", temp_path("missing.frag"));
    EXPECT_EQ(0u, LoadShaders(list.entries));
    expect_fields_zero(list);
    EXPECT_EQ(shaders_before, live_shaders());
    EXPECT_EQ(programs_before, live_programs()) << "the program object outlived the missing source";
}

// The return value cannot show whether the second file was touched, so on Linux the kernel is
// asked to report opens of it. Elsewhere just the result and the object counts are checked.
TEST_F(Shaders, MissingVertexSourceNeverOpensTheFragmentFile)
{
    const std::string frag_path = write_file("watched.frag", frag);
    ShaderList list(temp_path("missing.vert"), frag_path);
#ifdef __linux__
    // Non-blocking, because the expected outcome is that there is no event: a blocking read below
    // would wait for ever.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch starts after write_file() has closed the file, since that write is an open too and
    // would be reported.
    ASSERT_GE(inotify_add_watch(watch, frag_path.c_str(), IN_OPEN), 0);
#endif
    EXPECT_EQ(0u, LoadShaders(list.entries));
    expect_fields_zero(list);
    EXPECT_EQ(shaders_before, live_shaders());
    EXPECT_EQ(programs_before, live_programs()) << "the program object outlived the missing source";
#ifdef __linux__
    char events[4096];
    // With an empty queue the non-blocking read returns -1; a single open event would make it
    // return a positive byte count.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the fragment source was opened";
    close(watch);
#endif
}

TEST_F(Shaders, SourcesThatDoNotBuild)
{
    const std::string dir = temp_path("a_directory.vert");
    // A directory left by an earlier run is no error: create_directory then returns false and does
    // not throw. On POSIX a directory can be opened for reading and fails at the read, so this
    // case differs from a missing file.
    std::filesystem::create_directory(dir);
    const struct {
        const char* name;
        std::string vert_path;
    } cases[] = {
        {"empty source", write_file("empty.vert", "")},
        {"source that does not compile", write_file("broken.vert", "#version 140\nvoid main() { nonsense }\n")},
        {"source that is a directory", dir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderList list(c.vert_path, repo + "/color_mesh.frag");
        EXPECT_EQ(0u, LoadShaders(list.entries));
        expect_fields_zero(list);
        // Everything made for a failed build is released.
        EXPECT_EQ(shaders_before, live_shaders());
        EXPECT_EQ(programs_before, live_programs());
    }
    // A null list is refused with 0 instead of being read.
    EXPECT_EQ(0u, LoadShaders(nullptr));
}

TEST_F(Shaders, CompileFailureReleasesTheProgramObjectToo)
{
    ShaderList list(write_file("broken2.vert", "#version 140\nvoid main() { nonsense }\n"),
                    repo + "/color_mesh.frag");
    EXPECT_EQ(0u, LoadShaders(list.entries));
    EXPECT_EQ(programs_before, live_programs());
}

// Each stage compiles on its own, but the two do not make one program.
TEST_F(Shaders, StagesThatCompileButDoNotLinkGiveNoProgram)
{
    // Uniforms of all stages share one set of names, so the first source clashes with the vertex
    // stage's matrix only at the link. A missing main is likewise accepted by the compiler and
    // refused by the linker.
    const struct {
        const char* name;
        const char* frag;
    } cases[] = {
        {"a uniform the vertex stage declares as another type",
         "#version 140\nuniform vec4 model_matrix;\nout vec4 fColor;\nvoid main() { fColor = model_matrix; }\n"},
        {"a fragment stage without main", "#version 140\nout vec4 fColor;\nvoid paint() { fColor = vec4(1.0); }\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderList list(repo + "/color_mesh.vert", write_file("unlinkable.frag", c.frag));
        // The loop works on copies of the two entries, whose filename pointers still lead to the
        // strings held by list.
        for (const ShaderInfo& entry : {list.entries[0], list.entries[1]}) {
            // The link is what fails: each source compiles by itself.
            const std::string source = read_file(entry.filename);
            const char* text = source.c_str();
            const GLuint shader = glCreateShader(entry.type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            GLint compiled = GL_FALSE;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            // The status has been read, so the shader can go before the assertion, which would
            // leave the test at once on failure. It also has to be gone before the live counts are
            // compared below.
            glDeleteShader(shader);
            ASSERT_TRUE(compiled) << entry.filename;
        }
        EXPECT_EQ(0u, LoadShaders(list.entries));
        expect_fields_zero(list);
        EXPECT_EQ(shaders_before, live_shaders());
        EXPECT_EQ(programs_before, live_programs()) << "the program that did not link was kept";
    }
}

TEST_F(Shaders, ZeroByteCutsTheSource)
{
    // The zero byte is built with a length, because a "\0" literal would be taken as an empty
    // string. The words after it are not valid GLSL, so the program links only if they do not
    // reach the compiler.
    ShaderList list(write_file("zero_byte.vert", vert + std::string(1, '\0') + "this is not GLSL"),
                    repo + "/color_mesh.frag");
    GLuint program = LoadShaders(list.entries);
    EXPECT_NE(0u, program);
    glDeleteProgram(program);
}

TEST_F(Shaders, LargeSourceIsReadWhole)
{
    // 10 MB: the shader's text after a long comment, so only a whole read compiles.
    std::string big = "#version 140\n/*" + std::string(10 << 20, '*') + "*/\n";
    // The shader's first line is left out because a #version directive must come before all other
    // code, and big already starts with one. If reading stopped anywhere inside the 10,485,760
    // asterisks, the comment would stay open and the compile would fail.
    big += vert.substr(vert.find('\n') + 1);
    ShaderList list(write_file("large.vert", big), repo + "/color_mesh.frag");
    GLuint program = LoadShaders(list.entries);
    EXPECT_NE(0u, program);
    glDeleteProgram(program);
}

// Counts the lines that start with "f " without using the loader, so the loader's result can be
// held against it. The rfind from position 0 tests the start of the line and nothing further. A
// missing file counts as 0 faces.
int faces_in(const std::string& path)
{
    std::ifstream in(path);
    int faces = 0;
    for (std::string line; std::getline(in, line);)
        faces += line.rfind("f ", 0) == 0 ? 1 : 0;
    return faces;
}

// Start-up as the program does it, from a directory directly below the assets.
void start_scene()
{
    // Each test that needs the scene calls this, so a test can be run alone or in any order; the
    // flag makes the calls after the first do nothing.
    static bool started = false;
    if (started)
        return;
    started = true;
    // The model paths start with "../", so they resolve to the assets only from a folder directly
    // below them.
    std::filesystem::current_path(repo + "/tests");
    init_scene();
    start_eye = eye;
    // read_back() sizes its buffer from ww and hh, so they must hold the real framebuffer size
    // before a frame is read.
    glfwGetFramebufferSize(window, &ww, &hh);
}

// The start-up check's reading of GL_VERSION, as drivers and browsers spell it.
TEST(StartupCheck, VersionStringsFromDesktopAndBrowser)
{
    // The floor is 3.1 on the desktop but 3.0 for OpenGL ES, so "3.0 Mesa" fails while "OpenGL ES
    // 3.0" passes. "10.0" rules out judging by the first digit alone, and the null entry stands
    // for a glGetString call that returned nothing.
    const struct {
        const char* version;
        bool suffices;
    } cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", true},
        {"3.3 (Compatibility Profile) Mesa 22.3.6", true},
        {"3.2.0 NVIDIA 390.157", true},
        {"10.0", true},
        {"3.1 Mesa 22.3.6", true},
        {"3.1 Mesa 23.2.1", true}, // as a Raspberry Pi OS Mesa gives it (v3d)
        {"3.0 Mesa 22.3.6", false},
        {"2.1 Mesa 22.3.6", false},
        {"2.1 Metal - 76.3", false},
        {"OpenGL ES 3.0 (WebGL 2.0 (OpenGL ES 3.0 Chromium))", true},
        {"OpenGL ES 3.2 Mesa 22.3.6", true},
        {"OpenGL ES 2.0 (WebGL 1.0 (OpenGL ES 2.0 Chromium))", false},
        {"OpenGL ES-CM 1.1 Mesa", false},
        {"WebGL 2.0", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(null)");
        EXPECT_EQ(c.suffices, OpenGLVersionSuffices(c.version));
    }
}

// The refusal is one whole line: the floor, what the program draws with, the driver's
// own version and each entry point that the driver lacks.
TEST(StartupCheck, TheRefusalNamesTheVersionAndEveryMissingEntryPoint)
{
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // These GL entry points are function pointers that can be assigned. Setting two of them to
    // null imitates a driver that lacks them, while the reported version stays good enough.
    const auto gen_vertex_arrays = glGenVertexArrays;
    const auto uniform4fv = glUniform4fv;
    glGenVertexArrays = nullptr;
    glUniform4fv = nullptr;
    testing::internal::CaptureStderr();
    const bool suffices = HasRequiredOpenGL();
    const std::string err = testing::internal::GetCapturedStderr();
    // Restored before any expectation is checked: later tests call through these pointers and
    // would crash on null.
    glGenVertexArrays = gen_vertex_arrays;
    glUniform4fv = uniform4fv;
    EXPECT_FALSE(suffices);
    EXPECT_EQ("ERROR: Kestrola needs OpenGL 3.1 or later (vertex arrays, buffers, shaders, uniforms), but the "
              "driver gave OpenGL " + version + "; missing: glGenVertexArrays, glUniform4fv\n",
              err);
    // With the pointers back the check passes again, which shows both that they were restored and
    // that an earlier refusal is not remembered.
    EXPECT_TRUE(HasRequiredOpenGL());
}

// The models the program reads, from the build's list: paths from the folder above the
// one it runs in.
std::vector<std::string> listed_models()
{
    std::ifstream in(repo + "/packaging/assets.txt");
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        // Strips trailing blanks and the carriage return that getline leaves from a CRLF file. On
        // a line of blanks alone find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
        // line is erased.
        line.erase(line.find_last_not_of(" \t\r") + 1);
        // The length test comes before compare(), since size() - 4 would wrap around on a shorter
        // line and compare() would throw.
        if (!line.empty() && line[0] != '#' && line.size() > 4 && line.compare(line.size() - 4, 4, ".obj") == 0)
            found.push_back(line);
    }
    return found;
}

TEST(Meshes, EachListedModelIsAMeshOfThreeCornersPerFace)
{
    start_scene();
    std::vector<std::string> listed = listed_models(), meshes;
    ASSERT_FALSE(listed.empty()) << "no models in packaging/assets.txt";
    for (int mesh = 0; mesh < NumVAOs; mesh++)
        meshes.push_back(std::string(models[mesh]).substr(std::string("../").size()));
    // meshes is still in the order of the program's arrays here, so one index fits its name, its
    // vertex count and its buffer.
    for (int mesh = 0; mesh < NumVAOs; mesh++) {
        SCOPED_TRACE(meshes[mesh]);
        const int faces = faces_in(repo + "/" + meshes[mesh]);
        EXPECT_GT(faces, 0);
        EXPECT_EQ(3 * faces, numVertices[mesh]);
        GLint size = 0;
        glBindBuffer(GL_ARRAY_BUFFER, Buffers[mesh]);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        // A position is a vec4 of four 4-byte floats, 16 bytes. A model of 12 faces, for example,
        // has 36 vertices and a buffer of 576 bytes.
        EXPECT_EQ(16 * numVertices[mesh], size);
    }
    // One mesh for each listed model, and none besides.
    std::sort(listed.begin(), listed.end());
    // Sorting breaks the match between a name's index and its mesh, so it has to wait until the
    // loop above is done.
    std::sort(meshes.begin(), meshes.end());
    EXPECT_EQ(listed, meshes) << "the meshes are not the models of packaging/assets.txt";
}

// Returns the frame as RGBA bytes, four per pixel. It reads the back buffer, whose content is
// undefined after a swap, so call it after drawing and before any swap.
std::vector<unsigned char> read_back()
{
    std::vector<unsigned char> pixels(4 * ww * hh);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, ww, hh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Counts the pixels that differ from the white background in red, green or blue; alpha is ignored.
int non_white(const std::vector<unsigned char>& pixels)
{
    int n = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        n += (pixels[i] != 255 || pixels[i + 1] != 255 || pixels[i + 2] != 255) ? 1 : 0;
    return n;
}

TEST(Meshes, DrawingNoVerticesDrawsNothing)
{
    start_scene();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    // With all three matrices set to identity, the mesh's coordinates are clip coordinates, so
    // what is drawn does not depend on the camera or the train.
    mat4 identity = mat4::identity();
    glUniformMatrix4fv(proj_mat_loc, 1, GL_FALSE, identity);
    glUniformMatrix4fv(cam_mat_loc, 1, GL_FALSE, identity);
    glUniformMatrix4fv(model_mat_loc, 1, GL_FALSE, identity);
    glUniform4fv(vCol, 1, body_color);
    draw_obj(VAOs[Cube], Buffers[CubePosBuffer], 0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(0, non_white(read_back()));
    // The same call with the mesh's count fills the view: the cube spans clip space.
    draw_obj(VAOs[Cube], Buffers[CubePosBuffer], numVertices[Cube]);
    EXPECT_EQ(ww * hh, non_white(read_back()));
}

TEST(Frames, ZeroSizeFramebufferDrawsNothingAndRecovers)
{
    start_scene();
    // The callback is called directly, with the size a minimised window reports. The real
    // framebuffer keeps its size, so GLFW can supply it again below.
    framebuffer_size_callback(window, 0, 0);
    EXPECT_EQ(0, ww);
    EXPECT_EQ(0, hh);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL_VIEWPORT gives x, y, width and height, so elements 2 and 3 are the size.
    EXPECT_EQ(0, viewport[2]);
    display();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    int width, height;
    glfwGetFramebufferSize(window, &width, &height);
    framebuffer_size_callback(window, width, height);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(width, viewport[2]);
    EXPECT_EQ(height, viewport[3]);
    display();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_GT(non_white(read_back()), 1000) << "the scene did not come back with the size";
}

// Counts the pixels that match a colour to within 3 of 255 in each channel, which absorbs
// rounding. A channel of 0.5 becomes 127.5 and accepts the bytes 125 to 130.
int pixels_of(const std::vector<unsigned char>& pixels, const vec4& colour)
{
    int n = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        bool same = true;
        for (int c = 0; c < 3; c++)
            same = same && std::abs(pixels[i + c] - colour[c] * 255.0f) < 3.0f;
        n += same ? 1 : 0;
    }
    return n;
}

// Seen from the cab the stack's face towards the track lies 12.25 + t ahead, its far
// face 16.25 + t; the far plane is at 20. The smoke stack and cone, which would hide the
// blocks, are left out by drawing their meshes with no vertices.
TEST(Frames, FromTheCabTheBlocksPassBeyondTheFarPlane)
{
    start_scene();
    const GLint cylinder = numVertices[Cylinder], cone = numVertices[Cone];
    numVertices[Cylinder] = numVertices[Cone] = 0;
    proj = 1;
    const struct {
        // At 7.5 the near face lies 19.75 ahead, just inside the far plane at 20; at 8.0 it lies
        // at 20.25 and nothing of the stack remains. At 3.75 the far face is exactly at 20.
        float t;
        bool bottom_seen;
    } cases[] = {{0.0f, true}, {3.75f, true}, {7.5f, true}, {8.0f, false}, {8.9f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "train at " << c.t);
        train_pos[2] = c.t;
        display();
        const std::vector<unsigned char> pixels = read_back();
        EXPECT_EQ(c.bottom_seen, pixels_of(pixels, bottom_color) > 0);
        // The body colour has to be in every frame, otherwise a blank frame would pass as one in
        // which the blocks are out of sight.
        EXPECT_GT(pixels_of(pixels, body_color), 0);
    }
    // The counts, the view and the position are globals that later tests draw with, so they are
    // put back.
    numVertices[Cylinder] = cylinder;
    numVertices[Cone] = cone;
    proj = 0;
    train_pos[2] = 0.0f;
}

// ---- Keys ----------------------------------------------------------------------------

void reset_state()
{
    azimuth = start.azimuth;
    elevation = start.elevation;
    radius = start.radius;
    speed = start.speed;
    proj = start.proj;
    animate = start.animate;
    train_dir = start.train_dir;
    train_pos = start.train_pos;
    elTime = 0.0;
    // Has to follow the angles and the radius, because the eye is computed from them.
    orbit_eye();
    // Clears the close request that the Escape test leaves on the shared window.
    glfwSetWindowShouldClose(window, GL_FALSE);
}

struct Event {
    int key, action, mods;
};

// Calls the program's handler directly, so no keyboard or window focus is involved and the state
// is final when this returns. The scancode is passed as 0.
void send(const std::vector<Event>& events)
{
    for (const Event& e : events)
        key_callback(window, e.key, 0, e.action, e.mods);
}

// The camera keys act on the release as well as the press, so one tap moves two steps: A takes the
// azimuth from 45 to 47 and then to 49.
std::vector<Event> tap(int key, int mods = 0) { return {{key, GLFW_PRESS, mods}, {key, GLFW_RELEASE, mods}}; }

// A key held: the press, n repeats, the release.
std::vector<Event> hold(int key, int repeats)
{
    // A hold of n repeats makes n + 2 events, each of which moves a camera key one step. W with 60
    // repeats gives 62 steps of 2 degrees.
    std::vector<Event> events{{key, GLFW_PRESS, 0}};
    for (int i = 0; i < repeats; i++)
        events.push_back({key, GLFW_REPEAT, 0});
    events.push_back({key, GLFW_RELEASE, 0});
    return events;
}

std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Computes the expected eye separately from the program's orbit_eye(), in double precision.
// Azimuth turns from +z towards +x, and elevation is measured down from +y: 0 is straight above
// the centre and 90 is level with it.
vec3 orbit(double az, double el, double r)
{
    const double k = 3.14159265358979323846 / 180.0;
    return vec3(float(r * sin(k * az) * sin(k * el)), float(r * cos(k * el)), float(r * cos(k * az) * sin(k * el)));
}

TEST(Scene, StartsStandingInTheOrbitViewAtTheStartAngles)
{
    // Read from the snapshot and not from the globals, so the result does not depend on which
    // tests have already changed them.
    EXPECT_EQ(45.0f, start.azimuth);
    EXPECT_EQ(54.7f, start.elevation);
    EXPECT_EQ(3.46f, start.radius);
    EXPECT_EQ(5.5, start.speed);
    EXPECT_EQ(-1, start.train_dir);
    EXPECT_EQ(0, start.proj);
    EXPECT_FALSE(start.animate);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(0.0f, start.train_pos[i]);
    // Start-up places the eye by the orbit formula: about (2, 2, 2), the corner of a cube.
    start_scene();
    const vec3 expected = orbit(45, 54.7f, 3.46f);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(expected[i], start_eye[i], 1e-6) << "eye element " << i;
    EXPECT_NEAR(2.0, start_eye[1], 0.01);
}

TEST(Keys, SequencesAndTheStateTheyLeave)
{
    // Wrapping and limits take effect past the bound, not on it: 359 + 2 = 361 becomes 1, but 358
    // + 2 stays 360. The radius moves 0.1 per event, so X with 98 repeats makes 100 steps and goes
    // from 3.46 to 13.46.
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::vector<Event> events;
        float azimuth, elevation, radius;
        int proj;
        bool exact = false; // a limit is set, not reached by steps: it must come out exactly
    } cases[] = {
        {"tap A", [] {}, tap(GLFW_KEY_A), 49, 54.7f, 3.46f, 0},
        {"tap A then D", [] {}, tap(GLFW_KEY_A) + tap(GLFW_KEY_D), 45, 54.7f, 3.46f, 0},
        {"Shift+A acts as A", [] {}, tap(GLFW_KEY_A, GLFW_MOD_SHIFT), 49, 54.7f, 3.46f, 0},
        {"D from 1 wraps to 359", [] { azimuth = 1; }, {{GLFW_KEY_D, GLFW_PRESS, 0}}, 359, 54.7f, 3.46f, 0},
        {"A from 359 wraps to 1", [] { azimuth = 359; }, {{GLFW_KEY_A, GLFW_PRESS, 0}}, 1, 54.7f, 3.46f, 0},
        {"A to exactly 360 stays 360", [] { azimuth = 358; }, {{GLFW_KEY_A, GLFW_PRESS, 0}}, 360, 54.7f, 3.46f, 0},
        {"D to exactly 0 stays 0", [] { azimuth = 2; }, {{GLFW_KEY_D, GLFW_PRESS, 0}}, 0, 54.7f, 3.46f, 0},
        // 54.7 + 2 * 62 = 178.7; the next step, 180.7, is replaced by 179.
        {"W held to 178.7", [] {}, hold(GLFW_KEY_W, 60), 45, 178.7f, 3.46f, 0},
        {"W held past 180 stays at 179", [] {}, hold(GLFW_KEY_W, 70), 45, 179, 3.46f, 0, true},
        {"W to exactly 180 stays 180", [] { elevation = 178; }, {{GLFW_KEY_W, GLFW_PRESS, 0}}, 45, 180, 3.46f, 0},
        // 54.7 - 2 * 27 = 0.7; the next step, -1.3, is replaced by 1.
        {"S held to 0.7", [] {}, hold(GLFW_KEY_S, 25), 45, 0.7f, 3.46f, 0},
        {"S held past 0 stays at 1", [] {}, hold(GLFW_KEY_S, 40), 45, 1, 3.46f, 0, true},
        {"S held from 179 to the floor", [] { elevation = 179; }, hold(GLFW_KEY_S, 200), 45, 1, 3.46f, 0, true},
        {"S to exactly 0 stays 0", [] { elevation = 2; }, {{GLFW_KEY_S, GLFW_PRESS, 0}}, 45, 0, 3.46f, 0},
        {"X has no upper limit", [] {}, hold(GLFW_KEY_X, 98), 45, 54.7f, 13.46f, 0},
        {"Z held to about 0.56", [] {}, hold(GLFW_KEY_Z, 27), 45, 54.7f, 0.56f, 0},
        {"Z floors at 0.5", [] {}, hold(GLFW_KEY_Z, 50), 45, 54.7f, 0.5f, 0, true},
        {"P switches to the cab view", [] {}, tap(GLFW_KEY_P), 45, 54.7f, 3.46f, 1},
        {"camera keys do nothing in the cab view", [] {},
         tap(GLFW_KEY_P) + tap(GLFW_KEY_A) + tap(GLFW_KEY_D) + tap(GLFW_KEY_W) + tap(GLFW_KEY_S) + tap(GLFW_KEY_X) +
             tap(GLFW_KEY_Z) + tap(GLFW_KEY_P) + tap(GLFW_KEY_A),
         45, 54.7f, 3.46f, 1},
        {"O returns to the orbit view where it was", [] {}, tap(GLFW_KEY_A) + tap(GLFW_KEY_P) + tap(GLFW_KEY_W) +
                                                            tap(GLFW_KEY_O),
         49, 54.7f, 3.46f, 0},
        {"other keys change nothing", [] {}, tap(GLFW_KEY_Q) + tap(GLFW_KEY_LEFT_SHIFT) + tap(GLFW_KEY_ENTER), 45,
         54.7f, 3.46f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        c.prepare();
        // prepare() may have changed the angles without moving the eye. Placing it again here
        // gives eye_before the right value for the cases that end in the cab view.
        orbit_eye();
        const vec3 eye_before = eye;
        send(c.events);
        EXPECT_NEAR(c.azimuth, azimuth, 1e-3);
        // A limit is assigned as a constant and must match to the last bit; values reached by many
        // float steps carry rounding error and get a tolerance.
        EXPECT_NEAR(c.elevation, elevation, c.exact ? 0.0 : 1e-3);
        EXPECT_NEAR(c.radius, radius, c.exact ? 0.0 : 1e-4);
        EXPECT_EQ(c.proj, proj);
        // The eye follows the orbit, and in the cab view keeps its value.
        const vec3 expected = c.proj == 1 ? eye_before : orbit(azimuth, elevation, radius);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(expected[i], eye[i], 1e-5) << "eye element " << i;
        EXPECT_FALSE(animate);
    }
}

TEST(Keys, SpaceTogglesOncePerPress)
{
    reset_state();
    // Setting GLFW's clock gives the handler a known time to read. The tolerance of 0.01 s below
    // covers the real time that passes between the calls.
    glfwSetTime(50.0);
    // After each event of a held Space: the press starts the train, repeats and the release leave it.
    for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_REPEAT, GLFW_RELEASE}) {
        send({{GLFW_KEY_SPACE, action, 0}});
        EXPECT_TRUE(animate) << "after action " << action;
    }
    EXPECT_NEAR(50.0, elTime, 0.01) << "starting sets the step clock";
    glfwSetTime(60.0);
    send(tap(GLFW_KEY_SPACE));
    EXPECT_FALSE(animate);
    EXPECT_NEAR(50.0, elTime, 0.01) << "stopping leaves the step clock alone";
    send(tap(GLFW_KEY_P) + tap(GLFW_KEY_SPACE));
    EXPECT_TRUE(animate) << "Space works in the cab view too";
}

TEST(Keys, EscapeClosesOnEveryAction)
{
    for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE}) {
        // Clears the close flag before each action, so that each one has to set it by itself.
        reset_state();
        key_callback(window, GLFW_KEY_ESCAPE, 0, action, 0);
        EXPECT_TRUE(glfwWindowShouldClose(window)) << "action " << action;
    }
    reset_state();
}

// ---- Motion -----------------------------------------------------------------------------

TEST(Motion, StepsAlongTheTrackAndStopsAtItsEnds)
{
    // Traced for the stop at -9: 1.05 / 5.5 s at speed 5.5 moves 1.05, from -8.0 to -9.05. That is
    // past -9, so the position becomes -8.9, the train stops and its direction turns to +1 for the
    // next start. The wheel still shows -9.05 / 0.5 * 57.295826, about -1037.05.
    const struct {
        const char* name;
        float z_before;
        int dir;
        double elapsed;
        float z_after;
        float wheel_after; // (z / 0.5) * 57.295826 from the position before the clamp
        bool running_after;
        int dir_after;
        double speed;
    } cases[] = {
        {"one second towards -z", 0.0f, -1, 1.0, -5.5f, -630.2541f, true, -1, start.speed},
        {"half a second towards +z", -8.9f, 1, 0.5, -6.15f, -704.7387f, true, 1, start.speed},
        {"passing -9 stops at -8.9", -8.0f, -1, 1.05 / 5.5, -8.9f, -1037.0545f, false, 1, start.speed},
        {"passing +9 stops at +8.9", 8.5f, 1, 0.2, 8.9f, 1100.0799f, false, -1, start.speed},
        // At rest (speed 0) exactly on an end: the comparisons are strict.
        {"exactly -9 is not past the end", -9.0f, -1, 0.1, -9.0f, -1031.3249f, true, -1, 0.0},
        {"exactly +9 is not past the end", 9.0f, 1, 0.1, 9.0f, 1031.3249f, true, 1, 0.0},
        {"a long stall lands at the end, never beyond", 0.0f, -1, 30.0, -8.9f, -18907.62f, false, 1, start.speed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        train_pos[2] = c.z_before;
        train_dir = c.dir;
        speed = c.speed;
        animate = GL_TRUE;
        elTime = 100.0;
        // The step covers the time from elTime to the clock's reading, so this makes it last
        // c.elapsed. The clock runs on from here: at speed 5.5 the position tolerance of 2e-4
        // allows about 36 microseconds, so nothing slow belongs between this and the step.
        glfwSetTime(100.0 + c.elapsed);
        animation_step();
        EXPECT_NEAR(c.z_after, train_pos[2], 2e-4);
        if (!c.running_after) {
            EXPECT_EQ(c.z_after, train_pos[2]) << "the stop is exactly at the end";
        }
        EXPECT_NEAR(c.wheel_after, wheel_ang, 0.05);
        EXPECT_EQ(c.running_after, bool(animate));
        EXPECT_EQ(c.dir_after, train_dir);
        // The track runs along z, so a step must leave x and y at 0.
        EXPECT_EQ(0.0f, train_pos[0]);
        EXPECT_EQ(0.0f, train_pos[1]);
    }
    reset_state();
}

TEST(Motion, RestartingMidTrackResumesWithoutAJump)
{
    reset_state();
    glfwSetTime(10.0);
    send(tap(GLFW_KEY_SPACE));
    glfwSetTime(10.3);
    animation_step();
    EXPECT_NEAR(-1.65f, train_pos[2], 1e-3);
    glfwSetTime(10.5);
    // Each step has to move elTime up to the present. Without that, this one would add 0.5 s of
    // travel to the first 0.3 s and end at -4.4 instead of -2.75.
    animation_step(); // a further 0.2 s, not 0.5 s from the start again
    const float stood = train_pos[2];
    EXPECT_NEAR(-2.75f, stood, 1e-3);
    send(tap(GLFW_KEY_SPACE)); // stop
    glfwSetTime(40.0);         // a long wait while standing
    send(tap(GLFW_KEY_SPACE)); // start again
    // The restart has set the step clock to 40, so this step covers almost no time. Had it kept
    // 10.5, the step would cover 29.5 s, about 162 units, and put the train at the end of the
    // track.
    animation_step();
    EXPECT_NEAR(stood, train_pos[2], 1e-3) << "the wait while standing was travelled";
    reset_state();
}
} // namespace
