// Start-up: from process start to the first presented frame, seen from outside as a user
// would see it: the moment a pixel of the window shows what the first frame draws. The
// real program against a bare window; then the real start-up's phases.
//   startup_bench KESTROLA BARE_WINDOW STARTUP_PHASES
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

Display* display;

// The window that process pid maps, by its _NET_WM_PID, whatever its title.
Window find_window(Window parent, pid_t pid)
{
    Window root, up, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &n))
        return 0;
    const Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned i = 0; i < n && !found; i++) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &value) == Success && value) {
            if (items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid)
                found = children[i];
            XFree(value);
        }
        if (!found)
            found = find_window(children[i], pid);
    }
    if (children)
        XFree(children);
    return found;
}

// ms from fork to the pixel (x, y) of the window showing rgb; the process is ended after.
double time_to_pixel(const char* binary, int x, int y, unsigned long rgb)
{
    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        enter_run_dir();
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(binary, binary, (char*)NULL);
        _exit(127);
    }
    double seen = -1;
    Window window = 0;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    while (now_ms() - start < 20000) {
        if (!window)
            window = find_window(DefaultRootWindow(display), child);
        if (window) {
            XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
                XDestroyImage(image);
                if (pixel == rgb) {
                    seen = now_ms() - start;
                    break;
                }
            }
        }
        usleep(200);
    }
    XSetErrorHandler(previous);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XSync(display, False);
    return seen;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s KESTROLA BARE_WINDOW STARTUP_PHASES\n", argv[0]);
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    // (444, 140) is the bottom block's face towards the track in the first frame (magenta);
    // the bare window's first frame is white everywhere.
    std::vector<double> real, bare;
    for (int run = 0; run < 11; run++) {
        bare.push_back(time_to_pixel(argv[2], 444, 140, 0xffffff));
        real.push_back(time_to_pixel(argv[1], 444, 140, 0xff00ff));
    }
    printf("Start-up to the first presented frame, median of 11 alternating runs\n");
    printf("  Kestrola %.1f ms   bare window %.1f ms   ratio %.2f\n", median(real), median(bare),
           median(real) / median(bare));

    const int count = 4;
    const char* names[count] = {"window (CreateWindow)", "meshes", "shaders", "first frame"};
    std::vector<double> phases[count];
    for (int run = 0; run < 11; run++) {
        const std::string command = std::string(argv[3]);
        FILE* out = popen(command.c_str(), "r");
        double p[count];
        if (!out || fscanf(out, "%lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]) != count) {
            fprintf(stderr, "startup_phases failed\n");
            return 1;
        }
        pclose(out);
        for (int i = 0; i < count; i++)
            phases[i].push_back(p[i]);
    }
    double total = 0;
    for (int i = 0; i < count; i++)
        total += median(phases[i]);
    printf("  phases of the program's start-up (median of 11 runs, in-process):\n");
    for (int i = 0; i < count; i++)
        printf("    %-22s %7.1f ms  %4.0f%%\n", names[i], median(phases[i]), 100 * median(phases[i]) / total);
    XCloseDisplay(display);
    return 0;
}
