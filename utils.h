#ifndef UTILS_H
#define UTILS_H

#include <GL/glew.h>
#include <GLFW/glfw3.h>

// One shader stage to build; a list ends with an entry whose type is GL_NONE.
struct ShaderInfo {
    GLenum type;
    const char* filename;
    GLuint shader; // written by LoadShaders; callers set it to 0
};

// Starts GLFW and opens a 640 x 480 window with a 4.1 core-profile context, falling
// back to a 3.2 core profile and then to GLFW's defaults. On success the context is
// current and GLEW has loaded the entry points; null otherwise. Ending GLFW is the
// caller's job.
GLFWwindow* CreateWindow(const char* name);

// Whether the current context is of the oldest OpenGL the program draws with or later
// (KESTROLA_GL_FLOOR in the build) and offers the entry points the program calls
// (vertex arrays, buffers, shaders, uniforms). When it does not, says so in one line
// on standard error.
bool HasRequiredOpenGL();

// Whether a GL_VERSION string names that OpenGL or later, or OpenGL ES 3.0 or later.
bool OpenGLVersionSuffices(const char* version);

// The whole content of a file, zero-terminated, in a new array the caller releases
// with delete[]; null when it cannot be read.
const GLchar* ReadShader(const char* filename);

// Builds and links a program from a shader list; its name, or 0 on any failure.
GLuint LoadShaders(ShaderInfo* shaders);

#endif
