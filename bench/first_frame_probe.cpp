// Starts a program on the current X display and prints the milliseconds from its start until
// its first top-level window is mapped (shown), the moment a user first sees it. The same probe
// times every program compared, so their figures are comparable.
// Usage: first_frame_probe PROGRAM [ARGS...]; the program is ended after its window shows.
#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_frame_probe PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first_frame_probe: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    // Watching the root's children before the program starts, so no map can be missed.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                const auto elapsed = std::chrono::steady_clock::now() - start;
                std::printf("%.1f\n", std::chrono::duration<double, std::milli>(elapsed).count());
                std::fflush(stdout);
                kill(child, SIGTERM);
                waitpid(child, &status, 0);
                XCloseDisplay(display);
                return 0;
            }
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "first_frame_probe: %s ended without showing a window\n", argv[1]);
            return 1;
        }
        // Sleep until the X server has something to say (or 20 ms pass to check the child).
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 20);
    }
}
