// The window's context attempts on a driver capped below the first request: which attempt
// gives the context, and that GLFW sees nothing wrong with any request on the way.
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
    if (expected_profile == "core") {
        EXPECT_EQ(GLFW_OPENGL_CORE_PROFILE, profile);
        EXPECT_NE(std::string::npos, version.find("(Core Profile)")) << version;
        EXPECT_TRUE(glfwGetWindowAttrib(window, GLFW_OPENGL_FORWARD_COMPAT));
    } else {
        EXPECT_NE(GLFW_OPENGL_CORE_PROFILE, profile);
    }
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
