// Frame cost: the program's real display() and buffer swap, against the floor of the same
// loop that only clears and swaps, measured in turns in one context and one window.
#include <cstdio>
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

void measure(const char* name, int width, int height, int view)
{
    size_window(width, height);
    proj = view;
    run_frames(30, true);
    run_frames(30, false);
    std::vector<double> floor_ms, scene_ms, ratios;
    const int frames = width * height > 1000000 ? 60 : 200;
    for (int round = 0; round < 9; round++) {
        const double f = run_frames(frames, false);
        const double s = run_frames(frames, true);
        floor_ms.push_back(f);
        scene_ms.push_back(s);
        ratios.push_back(s / f);
    }
    printf("%-28s scene %7.3f ms   floor %7.3f ms   ratio %.2f (rounds: %.2f to %.2f)\n", name,
           median(scene_ms), median(floor_ms), median(ratios),
           *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
}

// Where a frame's time goes at 640 x 480: the same 54 draws and uploads with empty
// meshes (calls only), then with each mesh in turn given its vertices back.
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
        std::vector<double> ratios;
        for (int round = 0; round < 9; round++) {
            const double f = run_frames(200, false);
            ratios.push_back(run_frames(200, true) / f);
        }
        return median(ratios);
    };
    const char* names[NumVAOs] = {"cube", "cylinder", "cone", "torus"};
    printf("Where the time goes at 640x480 (ratio to the floor):\n");
    printf("  54 draws, no vertices        %.2f\n", ratio_with(-1));
    for (int m = 0; m < NumVAOs; m++)
        printf("  only the %-8s meshes drawn %.2f  (%d triangles a draw)\n", names[m], ratio_with(m), saved[m] / 3);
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
