#include "utils.h"

#include <sys/stat.h>
#if defined(_MSC_VER) && !defined(S_ISDIR)
// MSVC's C library has the mode bits but not the tests on them.
#define S_ISDIR(mode) (((mode) & _S_IFMT) == _S_IFDIR)
#define S_ISREG(mode) (((mode) & _S_IFMT) == _S_IFREG)
#endif

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What every attempt asks of the desktop; glfwDefaultWindowHints clears it, so each sets it
// again.
// The build chooses which (CMakeLists.txt):
// - The name the desktop matches the window to its launcher by, kestrola.desktop's: a
//   GLFW 3.4 hint, asked for where the build has 3.4 (KESTROLA_WAYLAND_APP_ID). On X11,
//   GLFW names the window class after the title, as StartupWMClass expects.
// - 640 x 480 in the desktop's units: where a window's size is in pixels (X11, Windows),
//   GLFW scales it by the monitor's content scale (Xft.dpi, the Windows DPI), as Wayland
//   and macOS already do themselves; there the hint does nothing. The desktop builds ask
//   for it (KESTROLA_SCALE_TO_MONITOR); the browser's does not, since its page sizes the
//   framebuffer to the screen's density itself.
void desktop_hints()
{
#ifdef KESTROLA_WAYLAND_APP_ID
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, "kestrola");
#endif
#ifdef KESTROLA_SCALE_TO_MONITOR
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
#endif
}

} // namespace

GLFWwindow* CreateWindow(const char* name)
{
    if (!glfwInit()) {
        fprintf(stderr, "ERROR: could not start GLFW3\n");
        return NULL;
    }

    desktop_hints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GL_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(640, 480, name, NULL, NULL);

    if (!window) {
        // The least specific core request there is: GLFW itself refuses a profile with no
        // version, since the default version, 1.0, has no profiles.
        glfwDefaultWindowHints();
        desktop_hints();
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GL_TRUE);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window = glfwCreateWindow(640, 480, name, NULL, NULL);
    }

    if (!window) {
        glfwDefaultWindowHints();
        desktop_hints();
        window = glfwCreateWindow(640, 480, name, NULL, NULL);
    }

    if (!window)
        return NULL;

    glfwMakeContextCurrent(window);

    glewExperimental = GL_TRUE;
    // Not examined, on purpose: a GLEW built for GLX reports GLEW_ERROR_NO_GLX_DISPLAY on
    // Wayland, yet loads every entry point. HasRequiredOpenGL checks what is needed.
    glewInit();

    printf("Renderer: %s\n", glGetString(GL_RENDERER));
    printf("OpenGL version supported %s\n", glGetString(GL_VERSION));

    return window;
}

bool OpenGLVersionSuffices(const char* version)
{
    int major = 0, minor = 0;
    if (version == NULL)
        return false;
    // An OpenGL ES 3.0 context (WebGL 2 among them) has every call the program makes.
    if (sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2)
        return major >= 3;
    if (sscanf(version, "%d.%d", &major, &minor) != 2)
        return false;
    return major > KESTROLA_GL_FLOOR_MAJOR ||
           (major == KESTROLA_GL_FLOOR_MAJOR && minor >= KESTROLA_GL_FLOOR_MINOR);
}

namespace {

// A pointer that GLEW loaded, or a function linked in (WebGL): tested through a parameter,
// so that a linked function is no always-true comparison to the compiler.
template <typename F>
bool present(F* entry_point)
{
    return entry_point != nullptr;
}

} // namespace

bool HasRequiredOpenGL()
{
    // glewExperimental fills pointers from the driver whatever the context's version,
    // so the version is checked as well as the pointers.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));

    const struct {
        const char* name;
        bool present;
    } entry_points[] = {
        {"glGenVertexArrays", present(glGenVertexArrays)},
        {"glBindVertexArray", present(glBindVertexArray)},
        {"glGenBuffers", present(glGenBuffers)},
        {"glBindBuffer", present(glBindBuffer)},
        {"glBufferData", present(glBufferData)},
        {"glVertexAttribPointer", present(glVertexAttribPointer)},
        {"glEnableVertexAttribArray", present(glEnableVertexAttribArray)},
        {"glCreateShader", present(glCreateShader)},
        {"glShaderSource", present(glShaderSource)},
        {"glCompileShader", present(glCompileShader)},
        {"glGetShaderiv", present(glGetShaderiv)},
        {"glCreateProgram", present(glCreateProgram)},
        {"glAttachShader", present(glAttachShader)},
        {"glLinkProgram", present(glLinkProgram)},
        {"glGetProgramiv", present(glGetProgramiv)},
        {"glDeleteShader", present(glDeleteShader)},
        {"glUseProgram", present(glUseProgram)},
        {"glGetAttribLocation", present(glGetAttribLocation)},
        {"glGetUniformLocation", present(glGetUniformLocation)},
        {"glUniform4fv", present(glUniform4fv)},
        {"glUniformMatrix4fv", present(glUniformMatrix4fv)},
    };

    std::string missing;
    for (const auto& entry : entry_points) {
        if (!entry.present)
            missing += std::string(missing.empty() ? "" : ", ") + entry.name;
    }

    if (OpenGLVersionSuffices(version) && missing.empty())
        return true;

    fprintf(stderr, "ERROR: Kestrola needs OpenGL %d.%d or later (vertex arrays, buffers, shaders, uniforms), "
                    "but the driver gave OpenGL %s%s%s\n",
            KESTROLA_GL_FLOOR_MAJOR, KESTROLA_GL_FLOOR_MINOR, version ? version : "(no version)",
            missing.empty() ? "" : "; missing: ", missing.c_str());
    return false;
}

namespace {

// Reads a stream whose size cannot be known in advance (a pipe, a FIFO, a device),
// growing the array as it goes, so nothing is ever written past its end.
GLchar* read_to_end(FILE* infile)
{
    const size_t limit = 64u << 20; // no shader source is this large; /dev/zero would never end
    size_t capacity = 4096, used = 0;
    GLchar* text = new GLchar[capacity];
    size_t got;
    while ((got = fread(text + used, 1, capacity - 1 - used, infile)) > 0) {
        used += got;
        if (used == capacity - 1) {
            if (capacity >= limit) {
                delete[] text;
                return NULL;
            }
            GLchar* larger = new GLchar[capacity * 2];
            memcpy(larger, text, used);
            delete[] text;
            text = larger;
            capacity *= 2;
        }
    }
    text[used] = 0;
    return text;
}

} // namespace

const GLchar* ReadShader(const char* filename)
{
    FILE* infile = fopen(filename, "rb");
    if (!infile)
        return NULL;

    struct stat info;
    if (fstat(fileno(infile), &info) != 0 || S_ISDIR(info.st_mode)) {
        fclose(infile);
        return NULL;
    }

    GLchar* source = NULL;
    int len = -1;
    if (S_ISREG(info.st_mode) && fseek(infile, 0, SEEK_END) == 0) {
        const long end = ftell(infile);
        if (end >= 0 && end < 0x7fffffff && fseek(infile, 0, SEEK_SET) == 0)
            len = static_cast<int>(end);
    }

    if (len >= 0) {
        // Zero-filled, so a file that shrank since its size was taken ends early
        // instead of leaving unread bytes in the text.
        source = new GLchar[len + 1]();
        (void)fread(source, 1, len, infile);
        source[len] = 0;
    } else {
        source = read_to_end(infile);
    }

    fclose(infile);
    return source;
}

namespace {

void delete_shaders(ShaderInfo* shaders)
{
    for (ShaderInfo* entry = shaders; entry->type != GL_NONE; ++entry) {
        glDeleteShader(entry->shader);
        entry->shader = 0;
    }
}

} // namespace

GLuint LoadShaders(ShaderInfo* shaders)
{
    if (shaders == NULL)
        return 0;

    GLuint program = glCreateProgram();

    for (ShaderInfo* entry = shaders; entry->type != GL_NONE; ++entry) {
        GLuint shader = glCreateShader(entry->type);
        entry->shader = shader;

        const GLchar* source = ReadShader(entry->filename);
        if (source == NULL) {
            delete_shaders(shaders);
            glDeleteProgram(program);
            return 0;
        }

        glShaderSource(shader, 1, &source, NULL);
        delete[] source;

        glCompileShader(shader);

        GLint compiled;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            // Nothing uses them again: release what this call made.
            delete_shaders(shaders);
            glDeleteProgram(program);
            return 0;
        }

        glAttachShader(program, shader);
    }

    glLinkProgram(program);

    GLint linked;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);

    delete_shaders(shaders);

    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}
