// One start-up, timed phase by phase: the steps the program takes before its first
// frame, in its order, with a clock read between them. Prints one line of milliseconds.
#include <cstdio>

#include "Kestrola.h"
#include "bench_util.h"
#include "utils.h"

int main()
{
    enter_run_dir();
    double t[5];
    GLFWwindow* window;
    {
        QuietStdout quiet;
        t[0] = now_ms();
        // The program's own window creation, with its fallbacks, so that this cannot drift.
        window = CreateWindow("Kestrola");
        if (!window)
            return 1;
        t[1] = now_ms();
        glfwGetFramebufferSize(window, &ww, &hh);
        build_geometry();
        t[2] = now_ms();
        load_program();
        glEnable(GL_DEPTH_TEST);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        orbit_eye();
        t[3] = now_ms();
        display();
        glfwPollEvents();
        glfwSwapBuffers(window);
        glFinish();
        t[4] = now_ms();
    }
    printf("%.3f %.3f %.3f %.3f\n", t[1] - t[0], t[2] - t[1], t[3] - t[2], t[4] - t[3]);
    glfwTerminate();
    return 0;
}
