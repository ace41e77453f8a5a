// Frame cost: the program's real display() and buffer swap, against the floor of the same
// loop that only clears and swaps, measured in turns in one context and one window.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Kestrola.h"
#include "bench_util.h"
#include "utils.h"

namespace {

GLFWwindow* window;

void size_window(int width, int height)
{
    glfwSetWindowSize(window, width, height);
    for (int i = 0; i < 200 && (ww != width || hh != height); i++) {
        glfwWaitEventsTimeout(0.01);
    }
    if (ww != width || hh != height) {
        fprintf(stderr, "the window did not become %dx%d (the X screen may be too small)\n", width, height);
        exit(1);
    }
}

double run_frames(int frames, bool scene)
{
    const double start = now_ms();
    for (int i = 0; i < frames; i++) {
        if (scene) {
            display();
        } else {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glFlush();
        }
        glfwPollEvents();
        glfwSwapBuffers(window);
    }
    glFinish();
    return (now_ms() - start) / frames;
}

// Nine rounds, each the floor then the scene for the same number of frames.
struct Rounds {
    std::vector<double> floor_ms, scene_ms;
};

Rounds alternate(int frames)
{
    Rounds r;
    for (int round = 0; round < 9; round++) {
        r.floor_ms.push_back(run_frames(frames, false));
        r.scene_ms.push_back(run_frames(frames, true));
    }
    return r;
}

void measure(const char* name, int width, int height, int view)
{
    size_window(width, height);
    proj = view;
    run_frames(30, true);
    run_frames(30, false);
    const Rounds r = alternate(width * height > 1000000 ? 60 : 200);
    const Spread ratio = spread(ratios(r.scene_ms, r.floor_ms));
    printf("%-28s scene %7.3f ms   floor %7.3f ms   ratio %.2f (rounds: %.2f to %.2f)\n", name,
           median(r.scene_ms), median(r.floor_ms), ratio.median, ratio.low, ratio.high);
}

// Where a frame's time goes at 640 x 480: the frame's draws and uploads with empty
// meshes (calls only), then with each mesh in turn given its vertices back. The meshes
// are named by the program's own list of model files.
void breakdown()
{
    size_window(640, 480);
    proj = 0;
    GLint saved[NumVAOs];
    for (int m = 0; m < NumVAOs; m++)
        saved[m] = numVertices[m];
    auto ratio_with = [&](int keep) {
        for (int m = 0; m < NumVAOs; m++)
            numVertices[m] = (keep == m || keep == NumVAOs) ? saved[m] : 0;
        const Rounds r = alternate(200);
        return median(ratios(r.scene_ms, r.floor_ms));
    };
    printf("Where the time goes at 640x480 (ratio to the floor):\n");
    printf("  every draw, no vertices      %.2f\n", ratio_with(-1));
    for (int m = 0; m < NumVAOs; m++) {
        const char* name = strrchr(models[m], '/') ? strrchr(models[m], '/') + 1 : models[m];
        printf("  only %-15s drawn     %.2f  (%d triangles a draw)\n", name, ratio_with(m), saved[m] / 3);
    }
    printf("  whole scene                  %.2f\n", ratio_with(NumVAOs));
}

} // namespace

int main()
{
    enter_run_dir();
    {
        QuietStdout quiet;
        window = CreateWindow("Kestrola");
        if (!window || !HasRequiredOpenGL())
            return 1;
        glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
        glfwGetFramebufferSize(window, &ww, &hh);
        init_scene();
    }
    printf("Frame cost: display() + swap against clear + swap, median of 9 alternating rounds\n");
    printf("  renderer: %s\n", glGetString(GL_RENDERER));
    measure("640x480, orbit view", 640, 480, 0);
    measure("1920x1080, orbit view", 1920, 1080, 0);
    measure("640x480, cab view", 640, 480, 1);
    breakdown();
    glfwTerminate();
    return 0;
}
