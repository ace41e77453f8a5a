// The window's context attempts on a driver capped at a version: which attempt gives the
// context, every property that attempt asks for as the context itself reports it (its
// version, its profile and the forward-compatible flag), and that GLFW sees nothing wrong
// with any request on the way.
//   context_test MAJOR.MINOR core|compatibility    run with MESA_GL_VERSION_OVERRIDE set
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils.h"

namespace {

std::string expected_version, expected_profile;
std::vector<std::pair<int, std::string>> errors;

void record_error(int code, const char* description)
{
    errors.emplace_back(code, description);
}

TEST(Context, TheFirstAttemptThatTheDriverCanMeetGivesTheContext)
{
    glfwSetErrorCallback(record_error);
    GLFWwindow* window = CreateWindow("Kestrola");
    ASSERT_NE(nullptr, window) << "no window; is DISPLAY set to a running X server?";
    for (const auto& error : errors) {
        // Refusals by the driver are expected on the way down; a request that GLFW itself
        // finds malformed never is.
        EXPECT_NE(GLFW_INVALID_VALUE, error.first) << error.second;
        EXPECT_NE(GLFW_INVALID_ENUM, error.first) << error.second;
    }
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(0u, version.find(expected_version)) << version;
    const int profile = glfwGetWindowAttrib(window, GLFW_OPENGL_PROFILE);
    // The context's own account: GLFW's attributes echo what it was asked for.
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    const bool forward_compatible = (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0;
    if (expected_profile == "core") {
        // The first two attempts: a core profile, forward compatible.
        EXPECT_EQ(GLFW_OPENGL_CORE_PROFILE, profile);
        EXPECT_NE(std::string::npos, version.find("(Core Profile)")) << version;
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        EXPECT_EQ(GL_CONTEXT_CORE_PROFILE_BIT, mask & (GL_CONTEXT_CORE_PROFILE_BIT | GL_CONTEXT_COMPATIBILITY_PROFILE_BIT));
        EXPECT_TRUE(forward_compatible) << "GL_CONTEXT_FLAGS " << flags;
        EXPECT_TRUE(glfwGetWindowAttrib(window, GLFW_OPENGL_FORWARD_COMPAT));
    } else {
        // The third attempt asks for nothing: no profile, and not forward compatible.
        EXPECT_NE(GLFW_OPENGL_CORE_PROFILE, profile);
        EXPECT_FALSE(forward_compatible) << "GL_CONTEXT_FLAGS " << flags;
    }
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    EXPECT_TRUE(HasRequiredOpenGL());
    glfwTerminate();
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: %s MAJOR.MINOR core|compatibility\n", argv[0]);
        return 2;
    }
    expected_version = std::string(argv[1]) + (strcmp(argv[2], "core") == 0 ? " (Core Profile)" : " Mesa");
    expected_profile = argv[2];
    return RUN_ALL_TESTS();
}
