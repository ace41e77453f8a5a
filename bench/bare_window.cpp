// The floor for start-up: the same window and context as Kestrola's, one cleared frame
// presented, then nothing but waiting to be closed.
#include "utils.h"

int main()
{
    GLFWwindow* window = CreateWindow("Kestrola");
    if (!window)
        return 1;
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(window);
    while (!glfwWindowShouldClose(window))
        glfwWaitEvents();
    glfwTerminate();
    return 0;
}
